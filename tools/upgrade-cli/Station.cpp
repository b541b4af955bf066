/*
 * Manages the bench station's runs. Add readies a run per cradle with its own transcript, and
 * StartAdded starts them. Wait sleeps in poll on the interrupt's fd and on each run's released
 * pipe until runs end or a stop is confirmed. Each run that ends is concluded once: joined,
 * counted in the tally by its exit code and, when its record has ended, appended to the shared
 * journal. A stop asks every run to stop before concluding any.
 */
#include "tools/upgrade-cli/Station.h"

#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "run/RunJournal.h"
#include "tools/upgrade-cli/ExitCodes.h"
#include "tools/upgrade-cli/HeadlessRun.h"
#include "tools/upgrade-cli/StationOutput.h"
#include "tools/upgrade-cli/StationRun.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include <poll.h>

namespace cli {
namespace {

// On a terminal with runs going, poll wakes at least this often so the elapsed times tick.
constexpr int kRedrawMs = 100; // the table is redrawn at most this often
constexpr const char* kStopWhileWritingWarning =
    "pagers are being written: stopping now leaves them without usable firmware. "
    "Press Ctrl-C again within 5 s to stop every run anyway; otherwise the runs go on.";

} // namespace

std::string StationTally::Text() const {
    return "Cradles: " + std::to_string(succeeded) + " succeeded, " + std::to_string(failed) + " failed, " +
           std::to_string(stopped) + " stopped.";
}

CStation::CStation(CodeplugChoice codeplug, std::string logFile, CStationOutput& output,
                   const CInterruptSignal& interrupt, JournalTarget& journal)
    : m_codeplug(codeplug), m_logFile(std::move(logFile)), m_output(output), m_interrupt(interrupt),
      m_journal(journal) {}

CStation::~CStation() {
    m_runs.clear(); // each run's thread is joined with it
}

bool CStation::Add(const CradleInfo& cradle, int row, std::string* error) {
    auto run = std::make_unique<CStationRun>(cradle, m_codeplug, m_output, row);
    // Without --log no transcript is opened; with it each cradle gets its own file derived from
    // its port. On failure the run is dropped here, so nothing is readied.
    if (!m_logFile.empty() && !run->Log().Open(StationLogPath(m_logFile, cradle.port), error))
        return false;
    m_runs.push_back(std::move(run));
    return true;
}

void CStation::StartAdded() {
    // Leaving the runs unstarted is how Wait learns of the stop: it finds a run not started and
    // stops them all.
    if (m_interrupt.Raised())
        return; // Wait stops the station at once
    for (auto& run : m_runs)
        if (!run->Started())
            run->Start();
}

void CStation::Refuse(int row, const std::string& reason) {
    m_output.Ended(row, reason);
    // A refused cradle adds to failed without ever entering m_runs.
    ++m_tally.failed;
}

bool CStation::Running(int row) const {
    // With --watch a row is reused for a cradle's next run; only a run on that row not yet joined
    // counts.
    return std::any_of(m_runs.begin(), m_runs.end(),
                       [row](const auto& run) { return run->Row() == row && !run->Joined(); });
}

bool CStation::Wait(std::optional<std::uint64_t> untilMs) {
    // A run not started means StartAdded returned early on a raised interrupt.
    if (std::any_of(m_runs.begin(), m_runs.end(), [](const auto& run) { return !run->Started(); })) {
        Stop(); // StartAdded found the station stopped already
        return true;
    }
    for (;;) {
        // Runs that ended, here or already while starting, are counted once and leave.
        for (auto& run : m_runs)
            if (run->Joined())
                Conclude(*run, false);
        // Conclude has joined these; erasing after the loop keeps that loop's iteration valid.
        std::erase_if(m_runs, [](const auto& run) { return run->Joined(); });
        m_output.Redraw();
        // With a deadline the loop keeps waiting even with no runs, so --watch sleeps out its
        // period.
        if (m_runs.empty() && !untilMs)
            return false;
        // -1 lets poll block until an fd is ready. With a deadline the smaller wait wins: 100 ms
        // to the next redraw and 40 ms left give 40.
        int timeoutMs = m_output.Terminal() && !m_runs.empty() ? kRedrawMs : -1;
        if (untilMs) {
            const std::uint64_t now = platform::Clock::NowMs();
            if (now >= *untilMs)
                return false;
            const int left = platform::Clock::RealTimerMs(static_cast<std::uint32_t>(*untilMs - now));
            timeoutMs = timeoutMs < 0 ? left : std::min(timeoutMs, left);
        }
        // fds[0] is the interrupt and fds[i + 1] belongs to m_runs[i], which the loop below relies
        // on.
        std::vector<pollfd> fds{{m_interrupt.NotifyFd(), POLLIN, 0}};
        for (auto& run : m_runs)
            fds.push_back({run->ReleasedFd(), POLLIN, 0});
        if (::poll(fds.data(), fds.size(), timeoutMs) < 0) {
            // A signal cut poll short: the next pass redraws and polls again.
            if (errno == EINTR)
                continue;
            // Nothing to wait on: the runs are joined where they are, and the time passes asleep.
            for (auto& run : m_runs)
                run->Finish(false);
            if (untilMs && platform::Clock::NowMs() < *untilMs)
                platform::Clock::Sleep(static_cast<std::uint32_t>(*untilMs - platform::Clock::NowMs()));
            continue;
        }
        // A readable pipe means the run has let go of its thread; Finish is called now, and the
        // next pass concludes it.
        for (std::size_t i = 0; i < m_runs.size(); ++i)
            if (fds[i + 1].revents != 0)
                m_runs[i]->Finish(false);
        // A readable interrupt fd alone does not stop: StopRequested may keep the runs going while
        // a pager is being written.
        if (fds[0].revents != 0 && StopRequested()) {
            Stop();
            return true;
        }
    }
}

bool CStation::StopRequested() {
    const int signals = m_interrupt.Drain();
    const bool writing =
        std::any_of(m_runs.begin(), m_runs.end(), [](const auto& run) { return run->IsWritingPager(); });
    // Stops decides from the drained signal count and whether any pager is being written. When it
    // declines, the warning goes into every transcript and onto the output.
    if (m_confirmation.Stops(signals, writing, m_interrupt))
        return true;
    for (auto& run : m_runs)
        run->Log().Write("note", kStopWhileWritingWarning);
    m_output.Notice(std::string(kProgramName) + ": " + kStopWhileWritingWarning);
    return false;
}

void CStation::Stop() {
    // Every run is asked to stop first, so all wind down at once before any is waited on.
    for (auto& run : m_runs)
        run->RequestStop();
    // A run that had already released its thread is concluded as not interrupted.
    for (auto& run : m_runs)
        Conclude(*run, !run->Released());
    m_runs.clear();
    // This flag makes the command's exit code "stopped", whatever the counts.
    m_tally.interrupted = true;
    m_output.Redraw();
}

void CStation::Conclude(CStationRun& run, bool interrupted) {
    // The exit code picks the counter: any code other than succeeded or failed counts as stopped.
    const int exitCode = run.Finish(interrupted);
    (exitCode == kExitSucceeded ? m_tally.succeeded
     : exitCode == kExitFailed  ? m_tally.failed
                                : m_tally.stopped)++;
    // A run whose record never ended leaves nothing to journal.
    if (!run.Recorder().Ended())
        return;
    // The journal target is shared by all runs, so its problem is shown once; later appends are
    // still tried but stay silent.
    if (const std::string problem = AppendToJournal(m_journal.path, run.Recorder().Record());
        !problem.empty()) {
        if (!m_journal.failureReported)
            m_output.Notice(std::string(kProgramName) + ": journal: " + problem +
                            " (the runs are not affected)");
        m_journal.failureReported = true;
    }
}

} // namespace cli
