/*
 * Runs a simulated pager behind a pseudo-terminal, on its own thread. Run loops while holding
 * m_mutex: it applies a pending plug step, writes due answers from m_queue, abandons a frame that
 * stalled, and fires the quiet end-of-run deadline. It then drops the lock for ppoll on the wake
 * pipe and the pty master. Input passes through the parser to HandleFrame, which counts the
 * command, picks a fault rule, takes the reply from PagerModel and queues an Outgoing. The queued
 * answer is paced by the answer delay, the wire rate or planned USB transfers. Public calls share
 * the mutex, and plug changes reach the thread through m_plugStep, the wake pipe and m_changed.
 */
#include "tools/pager-sim/PagerSim.h"

#include "platform/Clock.h"
#include "platform/Event.h"
#include "tools/pager-sim/CradleTree.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <system_error>
#include <unistd.h>

namespace pagersim {
namespace {
// The wire carries 11 bits per byte: start bit, 8 data bits, 2 stop bits.
constexpr std::uint64_t kBitsPerByte = 11;
// One read takes at most this many bytes; any more stays in the pty for the next pass.
constexpr std::size_t kReadChunk = 1024;
constexpr const char* kThreadName = "pager-sim";
// Recorded against a frame that arrives while an unfaulted answer is still queued or still being
// written.
constexpr const char* kEarlyCommand = "command sent before the previous one was answered";

// Packs group and command into one map key: group 0x01 with command 0x22 gives 0x0122.
std::uint16_t CountKey(std::uint8_t group, std::uint8_t command) {
    return static_cast<std::uint16_t>(group << 8 | command);
}

// Real time for poll from a span of system milliseconds.
timespec RealTimespec(std::uint64_t ms) {
    // RealDuration takes 32 bits, so longer spans are clamped rather than wrapped. The nanoseconds
    // are then split, so 1,500,000,000 ns becomes {1 s, 500000000 ns}.
    const auto ns =
        platform::Clock::RealDuration(static_cast<std::uint32_t>(std::min<std::uint64_t>(ms, 0xFFFFFFF0u)));
    return timespec{static_cast<time_t>(ns.count() / 1000000000), static_cast<long>(ns.count() % 1000000000)};
}

// Every descriptor gets FD_CLOEXEC; O_NONBLOCK is added only on request. The master is made
// non-blocking so that Run's reads and writes never stall while it holds the lock.
bool SetFlags(int fd, bool nonBlocking) {
    const int descriptorFlags = fcntl(fd, F_GETFD);
    if (descriptorFlags < 0 || fcntl(fd, F_SETFD, descriptorFlags | FD_CLOEXEC) < 0)
        return false;
    if (!nonBlocking)
        return true;
    const int statusFlags = fcntl(fd, F_GETFL);
    return statusFlags >= 0 && fcntl(fd, F_SETFL, statusFlags | O_NONBLOCK) >= 0;
}

// Resets fd to -1, so closing an already closed descriptor again does nothing.
void CloseFd(int& fd) {
    if (fd >= 0)
        close(fd);
    fd = -1;
}
} // namespace

// OR-ing in 1 keeps the xorshift state nonzero, since a zero state would stay zero forever. The
// answer delay and the tty number are copied because they change at run time.
PagerSim::PagerSim(PagerSimOptions options)
    : m_options(std::move(options)), m_answerDelayMs(m_options.answerDelayMs),
      m_ttyNumber(m_options.ttyNumber), m_jitterState(m_options.jitterSeed | 1u) {
    m_model.SetEraseMs(m_options.eraseMs);
}

PagerSim::~PagerSim() {
    Stop();
}

// Refuses when the thread is running, or after Stop, because m_stopping is never reset. On any
// failure the pty, the cradle tree and the wake pipe are all undone.
bool PagerSim::Start(std::string* error) {
    std::lock_guard lock(m_mutex);
    if (m_thread.Joinable() || m_stopping)
        return false;
    std::string why = OpenLocked();
    if (why.empty() && !m_thread.Start(kThreadName, [this] { return Run(); }))
        why = "cannot start the simulator thread";
    if (why.empty())
        return true;
    CloseLocked();
    CloseFd(m_wakeRead);
    CloseFd(m_wakeWrite);
    if (error)
        *error = why;
    return false;
}

std::string PagerSim::OpenLocked() {
    int wake[2];
    // The pipe is non-blocking so that Wake never blocks and the drain loop in Run stops once the
    // pipe is empty.
    if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0)
        return std::string("pipe2 failed: ") + std::generic_category().message(errno);
    m_wakeRead = wake[0];
    m_wakeWrite = wake[1];
    return PlugInLocked();
}

// Used by both Start and Replug. The slave end stays open in the simulator, so the tool closing
// its own end does not hang up the master.
std::string PagerSim::PlugInLocked() {
    if (openpty(&m_master, &m_slave, nullptr, nullptr, nullptr) != 0)
        return std::string("openpty failed: ") + std::generic_category().message(errno);
    termios settings{};
    if (tcgetattr(m_slave, &settings) != 0)
        return std::string("cannot read the pty's settings: ") + std::generic_category().message(errno);
    ApplyFreshPortSettings(settings);
    // The dirty settings are laid over the fresh ones, so the tool finds the port already altered.
    if (m_options.dirtyPort)
        ApplyDirtyPortSettings(settings);
    char name[128];
    if (tcsetattr(m_slave, TCSANOW, &settings) != 0 || ptsname_r(m_master, name, sizeof name) != 0 ||
        !SetFlags(m_master, true) || !SetFlags(m_slave, false))
        return std::string("cannot set up the pty: ") + std::generic_category().message(errno);
    m_slavePath = name;
    // With a sysroot, a cradle tree for the current tty number points at the pty. m_treeCreated
    // tells CloseLocked and RemoveNode whether there is a tree to remove.
    if (!m_options.sysroot.empty()) {
        std::string why;
        if (!CreateCradleTree(m_options.sysroot, m_ttyNumber, m_slavePath, &why))
            return why;
        m_treeCreated = true;
    }
    return {};
}

// Sets m_stopping, then releases every condition wait and the ppoll so Run returns. The join comes
// before the close, so the thread never polls a closed descriptor.
void PagerSim::Stop() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    Wake();
    m_thread.Join();
    std::lock_guard lock(m_mutex);
    CloseLocked();
    CloseFd(m_wakeRead);
    CloseFd(m_wakeWrite);
}

void PagerSim::Unplug() {
    Unplug(UnplugPlan{});
}

// Steps run in order: an optional vanish, in which the tool's writes are dropped, then the
// hang-up, an optional linger with the node still present, the node removal and an optional
// replug. With {vanishMs = 200, replug = true} that is Vanish, a 200 ms sleep, HangUp, RemoveNode,
// then Replug under the next tty number. The sleeps happen without the lock.
void PagerSim::Unplug(const UnplugPlan& plan) {
    {
        std::lock_guard lock(m_mutex);
        if (m_unplugged)
            return;
    }
    if (plan.vanishMs != 0) {
        RequestPlugStep(PlugStep::Vanish);
        platform::Clock::Sleep(plan.vanishMs);
    }
    RequestPlugStep(PlugStep::HangUp);
    if (plan.nodeLingerMs != 0)
        platform::Clock::Sleep(plan.nodeLingerMs);
    RequestPlugStep(PlugStep::RemoveNode);
    if (plan.replug)
        RequestPlugStep(PlugStep::Replug);
}

void PagerSim::RequestPlugStep(PlugStep step) {
    std::unique_lock lock(m_mutex);
    // Without a running thread, nothing else touches the pty, so the step is applied directly.
    if (!m_thread.Joinable() || m_stopping) {
        m_plugStep = step;
        PlugStepLocked(platform::Clock::NowMs());
        return;
    }
    // The thread polls the pty without the lock: only it may close or replace it.
    m_plugStep = step;
    lock.unlock();
    Wake();
    lock.lock();
    // PlugStepLocked resets m_plugStep to None and notifies m_changed, which ends this wait.
    m_changed.wait(lock, [this] { return m_plugStep == PlugStep::None || m_stopping; });
}

// Vanish drops pending answers but keeps the pty open. HangUp closes both ends and sets
// m_unplugged, so Run polls only the wake pipe. Replug resets the parser, dropping any half frame,
// and opens a pty under the next number; if that fails, m_unplugged stays set.
void PagerSim::PlugStepLocked(std::uint64_t now) {
    switch (m_plugStep) {
    case PlugStep::None:
        return;
    case PlugStep::Vanish:
        m_vanishing = true;
        m_queue.clear();
        Note(now, "cradle pulled: what the tool writes is lost");
        break;
    case PlugStep::HangUp:
        CloseFd(m_master);
        CloseFd(m_slave);
        m_queue.clear();
        m_vanishing = false;
        m_unplugged = true;
        Note(now, "cradle unplugged");
        break;
    case PlugStep::RemoveNode:
        if (m_treeCreated)
            RemoveCradleTree(m_options.sysroot, m_ttyNumber);
        m_treeCreated = false;
        Note(now, "device node removed");
        break;
    case PlugStep::Replug: {
        ++m_ttyNumber;
        m_parser = RequestParser{};
        const std::string why = PlugInLocked();
        m_unplugged = !why.empty();
        Note(now, why.empty() ? "plugged in again as ttyUSB" + std::to_string(m_ttyNumber)
                              : "plugging in again failed: " + why);
        break;
    }
    }
    // Clearing the step and notifying releases RequestPlugStep, which waits for exactly this.
    m_plugStep = PlugStep::None;
    m_changed.notify_all();
}

void PagerSim::Wake() {
    // One byte is enough to wake ppoll. If the pipe is full the write fails, but unread bytes are
    // already waiting, so the wakeup still happens.
    if (m_wakeWrite >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = write(m_wakeWrite, &byte, 1);
    }
}

// Leaves the wake pipe open; Start and Stop close it separately.
void PagerSim::CloseLocked() {
    CloseFd(m_master);
    CloseFd(m_slave);
    if (m_treeCreated)
        RemoveCradleTree(m_options.sysroot, m_ttyNumber);
    m_treeCreated = false;
    m_queue.clear();
}

std::string PagerSim::SlavePath() const {
    std::lock_guard lock(m_mutex);
    return m_slavePath;
}

std::string PagerSim::DevicePath() const {
    std::lock_guard lock(m_mutex);
    if (m_options.sysroot.empty())
        return m_slavePath;
    // With a sysroot the path follows the current tty number, so it changes after a replug.
    return CradleDevicePath(m_options.sysroot, m_ttyNumber).string();
}

void PagerSim::SetFirmwareVersion(const Version& version) {
    std::lock_guard lock(m_mutex);
    m_model.SetFirmwareVersion(version);
}

void PagerSim::SetCodeplugVersion(const Version& version) {
    std::lock_guard lock(m_mutex);
    m_model.SetCodeplugVersion(version);
}

bool PagerSim::SetModelCode(std::string_view code) {
    std::lock_guard lock(m_mutex);
    return m_model.SetModelCode(code);
}

bool PagerSim::SetCodeplug(const std::vector<std::uint8_t>& image) {
    std::lock_guard lock(m_mutex);
    return m_model.SetCodeplug(image);
}

void PagerSim::SetAnswerDelayMs(std::uint32_t ms) {
    std::lock_guard lock(m_mutex);
    m_answerDelayMs = ms;
}

void PagerSim::SetEraseMs(std::uint32_t ms) {
    std::lock_guard lock(m_mutex);
    m_model.SetEraseMs(ms);
}

std::size_t PagerSim::AddRule(const FaultRule& rule) {
    std::lock_guard lock(m_mutex);
    m_rules.push_back(RuleState{rule});
    // A rule's index is its position in the list; rules are never removed, so FiredCount and the
    // transcript tags keep referring to the same rule.
    return m_rules.size() - 1;
}

std::uint32_t PagerSim::FiredCount(std::size_t rule) const {
    std::lock_guard lock(m_mutex);
    // An index that was never returned by AddRule yields 0.
    return rule < m_rules.size() ? m_rules[rule].fired : 0;
}

std::vector<TranscriptEntry> PagerSim::Transcript() const {
    std::lock_guard lock(m_mutex);
    return m_transcript;
}

std::string PagerSim::TranscriptText() const {
    return FormatTranscript(Transcript());
}

std::vector<std::string> PagerSim::Violations() const {
    std::lock_guard lock(m_mutex);
    return m_violations;
}

std::optional<TerminalSettings> PagerSim::Terminal() const {
    std::lock_guard lock(m_mutex);
    return m_terminal;
}

std::vector<std::uint8_t> PagerSim::Firmware() const {
    std::lock_guard lock(m_mutex);
    return m_model.Firmware();
}

std::vector<std::uint8_t> PagerSim::Codeplug() const {
    std::lock_guard lock(m_mutex);
    return m_model.Codeplug();
}

Version PagerSim::FirmwareVersion() const {
    std::lock_guard lock(m_mutex);
    return m_model.FirmwareVersion();
}

Version PagerSim::CodeplugVersion() const {
    std::lock_guard lock(m_mutex);
    return m_model.CodeplugVersion();
}

FirmwarePhase PagerSim::Phase() const {
    std::lock_guard lock(m_mutex);
    return m_model.Phase();
}

std::uint32_t PagerSim::CommandCount(std::uint8_t group, std::uint8_t command) const {
    std::lock_guard lock(m_mutex);
    // Only frames with a good checksum are counted, because HandleFrame counts nothing else.
    const auto found = m_counts.find(CountKey(group, command));
    return found == m_counts.end() ? 0 : found->second;
}

bool PagerSim::WaitForCommand(std::uint8_t group, std::uint8_t command, std::uint32_t count,
                              std::uint32_t timeoutMs) {
    std::unique_lock lock(m_mutex);
    auto done = [&] {
        const auto found = m_counts.find(CountKey(group, command));
        return m_stopping || (found != m_counts.end() && found->second >= count);
    };
    if (timeoutMs == platform::INFINITE)
        m_changed.wait(lock, done);
    else
        m_changed.wait_for(lock, platform::Clock::RealDuration(timeoutMs), done);
    // The result is checked again after the wait, so a timeout or Stop returns false unless the
    // count was reached.
    const auto found = m_counts.find(CountKey(group, command));
    return found != m_counts.end() && found->second >= count;
}

bool PagerSim::RunEnded() const {
    std::lock_guard lock(m_mutex);
    return m_runEnded;
}

bool PagerSim::WaitForRunEnd(std::uint32_t timeoutMs) {
    std::unique_lock lock(m_mutex);
    auto done = [this] { return m_runEnded || m_stopping; };
    if (timeoutMs == platform::INFINITE)
        m_changed.wait(lock, done);
    else
        m_changed.wait_for(lock, platform::Clock::RealDuration(timeoutMs), done);
    return m_runEnded;
}

void PagerSim::Record(TranscriptEntry entry) {
    // Violations are also kept in one flat list, in the order they were recorded.
    m_violations.insert(m_violations.end(), entry.violations.begin(), entry.violations.end());
    m_transcript.push_back(std::move(entry));
}

void PagerSim::Note(std::uint64_t now, std::string meaning, std::vector<std::string> violations) {
    TranscriptEntry entry;
    entry.timeMs = now;
    entry.direction = Direction::Note;
    // A note counts as valid only when it carries no violations.
    entry.valid = violations.empty();
    entry.meaning = std::move(meaning);
    entry.violations = std::move(violations);
    Record(std::move(entry));
}

int PagerSim::Run() {
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        // A requested plug step is applied first, before this pass uses the pty.
        PlugStepLocked(platform::Clock::NowMs());
        const std::uint64_t now = platform::Clock::NowMs();
        // next collects the earliest pending deadline; 0 means none, and ppoll then waits until a
        // wake or input arrives.
        std::uint64_t next = 0;
        auto consider = [&next](std::uint64_t at) {
            if (at != 0 && (next == 0 || at < next))
                next = at;
        };
        bool wantWrite = false;
        if (!m_unplugged) {
            // WriteOutput returns the time something more is due, or 0. It sets wantWrite when the
            // pty is full, which adds POLLOUT below.
            consider(WriteOutput(now, wantWrite));
            if (m_parser.InFrame()) {
                // A frame with no input for frameTimeoutMs is abandoned, and its bytes are handled
                // as parser items. continue starts a fresh pass with a new time.
                const std::uint64_t deadline = m_lastInputMs + m_options.frameTimeoutMs;
                if (now >= deadline) {
                    std::vector<ParsedInput> items;
                    m_parser.AbandonFrame(items);
                    for (const auto& item : items)
                        HandleItem(item, now);
                    continue;
                }
                consider(deadline);
            }
            // The quiet deadline starts once the end-update answer has been written. If no frame
            // arrives before it, the run ends; HandleFrame clears it on any frame.
            if (m_quietDeadlineMs != 0) {
                if (now >= m_quietDeadlineMs) {
                    m_quietDeadlineMs = 0;
                    m_runEnded = true;
                    Note(now, "run ended: nothing followed the end of the firmware update");
                    m_changed.notify_all();
                }
                consider(m_quietDeadlineMs);
            }
        }
        pollfd fds[2] = {{m_wakeRead, POLLIN, 0},
                         {m_master, static_cast<short>(POLLIN | (wantWrite ? POLLOUT : 0)), 0}};
        // While unplugged, only the wake pipe is polled, because m_master is -1.
        const nfds_t count = m_unplugged ? 1 : 2;
        timespec timeout{};
        // A deadline already due leaves the timeout at zero, so ppoll returns at once.
        if (next > now)
            timeout = RealTimespec(next - now);
        // The lock is released during ppoll so the public calls can proceed. Only this thread
        // closes or replaces the pty, so the polled descriptors stay valid.
        lock.unlock();
        const int ready = ppoll(fds, count, next != 0 ? &timeout : nullptr, nullptr);
        lock.lock();
        if (ready < 0)
            continue; // EINTR; anything else shows again on the next pass
        // All wake bytes are drained, so the next ppoll blocks again.
        if (fds[0].revents & POLLIN) {
            char drain[64];
            while (read(m_wakeRead, drain, sizeof drain) > 0) {
            }
        }
        // POLLHUP and POLLERR also go to ReadInput, where a failed read or end of file marks the
        // pager unplugged.
        if (count == 2 && !m_unplugged && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)))
            ReadInput(platform::Clock::NowMs());
    }
    return 0;
}

void PagerSim::ReadInput(std::uint64_t now) {
    std::uint8_t buffer[kReadChunk];
    const ssize_t got = read(m_master, buffer, sizeof buffer);
    if (got < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    if (m_vanishing && got > 0)
        return; // the bridge is going: nothing reaches the pager
    if (got <= 0) {
        // The pager holds the slave side open itself, so this means the pty is gone.
        CloseLocked();
        m_unplugged = true;
        Note(now, std::string("the pty failed: ") +
                      (got < 0 ? std::generic_category().message(errno) : "end of file"));
        m_changed.notify_all();
        return;
    }
    // The terminal settings are captured once, at the first input, when the tool has configured
    // the port. Any deviations are recorded as violations on the note.
    if (!m_terminal) {
        TerminalSettings settings;
        if (ReadTerminalSettings(m_master, settings)) {
            m_terminal = settings;
            Note(now, "terminal settings: " + DescribeTerminal(settings), TerminalDeviations(settings));
        }
    }
    // Restarts the timeout for a frame that is still incomplete.
    m_lastInputMs = now;
    std::vector<ParsedInput> items;
    m_parser.Feed(buffer, static_cast<std::size_t>(got), items);
    m_parser.FlushStray(items);
    for (const auto& item : items)
        HandleItem(item, now);
}

void PagerSim::HandleItem(const ParsedInput& item, std::uint64_t now) {
    // Items that are not frames are recorded with the parser's problem as a violation and get no
    // answer.
    if (item.kind == ParsedInput::Kind::Frame) {
        HandleFrame(item.frame, now);
        return;
    }
    TranscriptEntry entry;
    entry.timeMs = now;
    entry.direction = Direction::Received;
    entry.bytes = item.bytes;
    entry.valid = false;
    entry.meaning = "unusable bytes, not answered";
    entry.violations.push_back(item.problem);
    Record(std::move(entry));
}

// Every matching rule counts the frame in seen, even after an earlier rule has fired, but only the
// first due rule fires. With nth = 3 and count = 1, matches 1 and 2 pass, match 3 fires and match
// 4 does not. A count of 0 fires on every match from nth on.
PagerSim::RuleState* PagerSim::FiringRule(const FrameFacts& facts) {
    RuleState* firing = nullptr;
    for (auto& state : m_rules) {
        if (!Matches(state.rule, facts))
            continue;
        ++state.seen;
        const bool due =
            state.seen >= state.rule.nth && (state.rule.count == 0 || state.fired < state.rule.count);
        if (due && firing == nullptr) {
            ++state.fired;
            firing = &state;
        }
    }
    return firing;
}

void PagerSim::HandleFrame(const RequestFrame& frame, std::uint64_t now) {
    // Facts and Describe are taken before Handle because both depend on the phase that Handle may
    // change.
    const FrameFacts facts = m_model.Facts(frame);
    TranscriptEntry received;
    received.timeMs = now;
    received.direction = Direction::Received;
    received.bytes = frame.raw;
    received.valid = frame.checksumOk && frame.known;
    received.meaning = m_model.Describe(frame);
    // Faulted answers are excluded, since their delay or splitting is the simulator's own doing.
    if (std::any_of(m_queue.begin(), m_queue.end(), [](const Outgoing& out) { return !out.faulted; }))
        received.violations.push_back(kEarlyCommand);
    // Any frame, even an invalid one, cancels the quiet end-of-run deadline.
    m_quietDeadlineMs = 0;

    RuleState* rule = nullptr;
    // Frames with a bad checksum are neither counted nor matched by rules, so the model refuses
    // them.
    if (frame.checksumOk) {
        ++m_counts[CountKey(frame.group, frame.command)];
        rule = FiringRule(facts);
        m_changed.notify_all();
    }
    Reply reply;
    // Refuse answers without applying the frame, so memory and phase stay as they were. Silence
    // leaves the reply empty and the model untouched. Every other action lets the model act and
    // then alters its answer.
    if (rule && rule->rule.action == FaultAction::Refuse) {
        reply.frame = RefusalFrame();
        reply.meaning = "refusal";
    } else if (!rule || rule->rule.action != FaultAction::Silence) {
        reply = m_model.Handle(frame);
    }
    if (rule) {
        received.meaning += " [fault rule " + std::to_string(rule - m_rules.data()) + ": " +
                            ActionName(rule->rule.action) + "]";
    }
    received.violations.insert(received.violations.end(), reply.violations.begin(), reply.violations.end());
    Record(std::move(received));
    if (reply.frame.empty())
        return;

    Outgoing out;
    out.bytes = std::move(reply.frame);
    out.meaning = std::move(reply.meaning);
    // The due time adds the answer delay and the model's busy time: with a 5 ms delay and an 800
    // ms erase, the answer is due 805 ms later.
    out.dueMs = now + m_answerDelayMs + reply.busyMs;
    out.endsRun = reply.endsRun;
    out.endsUpdate = reply.endsUpdate;
    if (!rule) {
        Queue(std::move(out));
        return;
    }
    out.faulted = true;
    const FaultRule& fault = rule->rule;
    switch (fault.action) {
    case FaultAction::WrongChecksum:
        // Adding 1 to the byte before last, which this action treats as the checksum, spoils it;
        // the uint8_t cast wraps 0xFF to 0x00.
        out.bytes[out.bytes.size() - 2] = static_cast<std::uint8_t>(out.bytes[out.bytes.size() - 2] + 1);
        out.valid = false;
        out.meaning += ", checksum spoiled";
        break;
    case FaultAction::Noise: {
        const auto& noise = fault.noise.empty() ? kDefaultNoise : fault.noise;
        out.bytes.insert(out.bytes.begin(), noise.begin(), noise.end());
        out.valid = false;
        out.meaning += " after noise bytes";
        break;
    }
    case FaultAction::Split: {
        // The first half carries no end flags, so the run or the update ends only after the second
        // half. That second half waits gapMs after the first one finishes. A 9-byte answer splits
        // into 4 and 5 bytes.
        Outgoing first = out;
        const auto half = static_cast<std::ptrdiff_t>(out.bytes.size() / 2);
        first.bytes.assign(out.bytes.begin(), out.bytes.begin() + half);
        first.meaning += ", part 1 of 2";
        first.valid = false;
        first.endsRun = first.endsUpdate = false;
        out.bytes.erase(out.bytes.begin(), out.bytes.begin() + half);
        out.meaning += ", part 2 of 2";
        out.valid = false;
        out.gapMs = fault.ms != 0 ? fault.ms : kDefaultSplitGapMs;
        Queue(std::move(first));
        break;
    }
    case FaultAction::Delay:
        // The extra time is added to the already computed due time; 0 means the default.
        out.dueMs += fault.ms != 0 ? fault.ms : kDefaultFaultDelayMs;
        out.meaning += ", delayed";
        break;
    case FaultAction::Refuse:
    case FaultAction::Silence:
        break;
    }
    Queue(std::move(out));
}

void PagerSim::Queue(Outgoing item) {
    m_queue.push_back(std::move(item));
}

// Writes answers strictly in queue order. It returns the earliest time more output is due, or 0
// when nothing is pending or when POLLOUT must wake the loop.
std::uint64_t PagerSim::WriteOutput(std::uint64_t now, bool& wantWrite) {
    while (!m_queue.empty()) {
        Outgoing& item = m_queue.front();
        // The Sent entry is recorded with the whole answer when it starts, not when its last byte
        // leaves.
        if (!item.started) {
            if (now < item.dueMs)
                return item.dueMs;
            item.started = true;
            item.startMs = now;
            if (m_options.usbDelivery)
                PlanTransfers(item, now);
            TranscriptEntry sent;
            sent.timeMs = now;
            sent.direction = Direction::Sent;
            sent.bytes = item.bytes;
            sent.valid = item.valid;
            sent.meaning = item.meaning;
            Record(std::move(sent));
        }
        std::size_t allowed = item.bytes.size();
        if (m_options.usbDelivery) {
            allowed = 0;
            // With USB delivery, the allowance reaches the end of the last transfer whose time has
            // come.
            for (const auto& [end, at] : item.transfers)
                if (at <= now)
                    allowed = end;
        } else if (m_options.wireRate) {
            // At the wire rate, one byte may go at once. After t ms the allowance is 1 + t * rate
            // / 11000 bytes.
            const std::uint64_t onWire =
                1 + (now - item.startMs) * kLinkBitsPerSecond / (kBitsPerByte * 1000);
            allowed = static_cast<std::size_t>(std::min<std::uint64_t>(allowed, onWire));
        }
        if (allowed > item.written) {
            const ssize_t put = write(m_master, item.bytes.data() + item.written, allowed - item.written);
            if (put < 0 && (errno == EAGAIN || errno == EINTR)) {
                wantWrite = true;
                return 0;
            }
            // Any error other than a full pty drops the answer and records a note.
            if (put < 0) {
                Note(now, std::string("answer lost: ") + std::generic_category().message(errno));
                m_queue.pop_front();
                continue;
            }
            item.written += static_cast<std::size_t>(put);
            // A partial write means the pty is full, so the rest waits for POLLOUT.
            if (item.written < allowed) {
                wantWrite = true;
                return 0;
            }
        }
        if (item.written < item.bytes.size() && m_options.usbDelivery) {
            for (const auto& [end, at] : item.transfers)
                if (end > item.written)
                    return at;
        }
        // At the wire rate, the next byte is due at startMs + ceil(written * 11000 / rate).
        if (item.written < item.bytes.size()) {
            const std::uint64_t bits = item.written * kBitsPerByte * 1000;
            return item.startMs + (bits + kLinkBitsPerSecond - 1) / kLinkBitsPerSecond;
        }
        // The run or update end takes effect only once the last byte has been written.
        if (item.endsRun) {
            m_runEnded = true;
            m_changed.notify_all();
        }
        if (item.endsUpdate)
            m_quietDeadlineMs = now + m_options.endUpdateQuietMs;
        m_queue.pop_front();
        // The gap is counted from the moment the previous item finished, so the second part of a
        // split never starts earlier than that.
        if (!m_queue.empty() && m_queue.front().gapMs)
            m_queue.front().dueMs = std::max(m_queue.front().dueMs, now + *m_queue.front().gapMs);
    }
    return 0;
}

// Models a USB serial bridge: bytes arrive at line speed, and a transfer leaves when
// kUsbTransferMax bytes have gathered, when the answer ends, or when a pause outlasts
// bridgeTimeoutUs. Each transfer is rounded up to a 1 ms frame, then jitter is added, and it is
// never earlier than the one before. item.transfers holds pairs of end index and due time.
void PagerSim::PlanTransfers(Outgoing& item, std::uint64_t now) {
    // Real microseconds from the answer's start; the clock's speed turns them into system time.
    const double byteUs = static_cast<double>(kBitsPerByte) * 1e6 / kLinkBitsPerSecond;
    const double pauseUs = m_options.pauseInsideUs;
    const std::size_t n = item.bytes.size();
    // The pause falls before the middle byte, byte 5 of 10. Without a pause, or with a single
    // byte, pauseBefore equals n, which the loop never reaches.
    const std::size_t pauseBefore = pauseUs > 0 && n > 1 ? n / 2 : n;
    const double speed = platform::Clock::Speed();
    item.transfers.clear();
    double lineUs = 0;     // when the byte just taken has fully arrived at the bridge
    double releasedUs = 0; // transfers reach the tool in order
    std::size_t collected = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (i == pauseBefore)
            lineUs += pauseUs;
        lineUs += byteUs;
        ++collected;
        const bool last = i + 1 == n;
        const bool full = collected == kUsbTransferMax;
        // The line goes quiet only after the byte that the pause follows.
        const double quietUs = i + 1 == pauseBefore ? pauseUs : 0;
        if (!last && !full && quietUs <= m_options.bridgeTimeoutUs)
            continue;
        // A full transfer leaves when its last byte arrives; any other transfer first waits out
        // the bridge timeout. With no timeout, 2300 us rounds up to 3000.
        double atUs = full ? lineUs : lineUs + m_options.bridgeTimeoutUs;
        atUs = std::ceil(atUs / 1000.0) * 1000.0; // the next 1 ms USB frame
        if (m_options.jitterUs != 0) {
            // xorshift: a repeatable host delay for each transfer
            m_jitterState ^= m_jitterState << 13;
            m_jitterState ^= m_jitterState >> 7;
            m_jitterState ^= m_jitterState << 17;
            // Adds 0 to jitterUs microseconds, with the same sequence for the same seed.
            atUs += static_cast<double>(m_jitterState % (std::uint64_t{m_options.jitterUs} + 1));
        }
        // A jittered transfer may not overtake the one before it, so transfers reach the tool in
        // order.
        atUs = std::max(atUs, releasedUs);
        releasedUs = atUs;
        // The time in real microseconds is scaled by the clock speed into system milliseconds
        // after now, rounded up.
        item.transfers.emplace_back(i + 1,
                                    now + static_cast<std::uint64_t>(std::ceil(atUs * speed / 1000.0)));
        collected = 0;
    }
}

} // namespace pagersim
