/*
 * Forwards each event of a run, raised on the run's worker thread, to the transcript and to the
 * run's recorder. What is learnt about the pager becomes a fact, which is logged and then handed
 * to the subclass's Show hooks. The end of a run is kept in two steps. OnRunEnded stores the
 * result in an atomic that Result reads from another thread. OnRunReleased then sets the released
 * flag and writes one byte into a non-blocking pipe, whose read end a waiting thread polls.
 */
#include "tools/upgrade-cli/RunFollower.h"

#include "tools/upgrade-cli/RunLog.h"

#include <fcntl.h>
#include <unistd.h>

namespace cli {

CRunFollower::CRunFollower(CRunLog& log) : m_log(log) {
    // Both ends close on exec and neither blocks, so the one-byte write in OnRunReleased never
    // stalls the worker thread. On failure both ends are set to -1, which HasPipe and the
    // destructor test.
    if (::pipe2(m_releasedPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        m_releasedPipe[0] = m_releasedPipe[1] = -1;
}

CRunFollower::~CRunFollower() {
    // Only the ends that were made are closed; -1 stands for none.
    for (const int fd : m_releasedPipe)
        if (fd >= 0)
            ::close(fd);
}

std::optional<RunResult> CRunFollower::Result() const {
    // kNoResult (-1) stays until OnRunEnded stores the enum as an int, so an empty optional means
    // the run has not ended yet.
    const int result = m_result.load();
    return result == kNoResult ? std::nullopt : std::optional<RunResult>(static_cast<RunResult>(result));
}

void CRunFollower::OnStatus(const std::string& text) {
    m_log.Write("status", text);
    ShowStatus(text);
}

void CRunFollower::OnProgress(const std::string& caption, int position) {
    // Only the caption goes into the transcript; the position is shown, not logged.
    m_log.Write("progress", caption);
    ShowProgress(position);
}

void CRunFollower::OnCommand(std::string_view text) {
    m_log.Write("send", text);
    m_recorder.OnCommand(text);
}

void CRunFollower::OnPortOpened(const std::string& portName) {
    m_recorder.OnPortOpened(portName);
}

void CRunFollower::OnPortNotOpened(const std::string& portName) {
    m_recorder.OnPortNotOpened(portName);
}

void CRunFollower::OnFirmwareVersion(const PagerVersion& version) {
    m_recorder.OnFirmwareVersion(version);
    // The same version text serves as the row's value and, paired with the kit's, inside the
    // sentence that is logged.
    Fact("firmware", VersionText(version),
         "Pager firmware: " + VersionText(version) + " (kit " + KitFirmwareText() + ")");
}

void CRunFollower::OnPathDecided(bool firmwareSkipped, bool replaceCodeplug) {
    m_recorder.OnPathDecided(firmwareSkipped, replaceCodeplug);
}

void CRunFollower::OnFirmwareWritten() {
    m_recorder.OnFirmwareWritten();
}

void CRunFollower::OnPagerCodeplug(std::span<const std::uint8_t> bytes, const std::string& modelCode) {
    m_recorder.OnPagerCodeplug(bytes, modelCode);
    Fact("model", modelCode, "Pager model: " + modelCode);
}

void CRunFollower::OnCodeplugVersion(const PagerVersion& version) {
    m_recorder.OnCodeplugVersion(version);
    Fact("codeplug", VersionText(version),
         "Pager codeplug: " + VersionText(version) + " (kit " + KitCodeplugText() + ")");
}

void CRunFollower::OnCodeplugWritten() {
    m_recorder.OnCodeplugWritten();
}

void CRunFollower::OnMessage(const std::string& text, const std::string& caption) {
    m_recorder.OnMessage(text, caption);
}

void CRunFollower::OnLinkTrouble(bool cradleDisconnected, std::uint32_t lostReads) {
    m_recorder.OnLinkTrouble(cradleDisconnected, lostReads);
}

void CRunFollower::OnRunEnded(RunResult result) {
    // The recorder is told before m_result is stored, so a thread that sees Result holding a value
    // comes after that call.
    m_recorder.OnRunEnded(result);
    m_result = static_cast<int>(result);
}

// The run's thread is ending: the waiting main thread wakes on the pipe.
void CRunFollower::OnRunReleased() {
    // The flag is set before the byte is written, so a thread woken by the pipe reads Released as
    // true. Without a pipe the write to -1 fails, its result is ignored, and the flag alone tells.
    m_released = true;
    const char byte = 1;
    (void)!::write(m_releasedPipe[1], &byte, 1);
}

// Each fact is logged under the kind "pager" before the subclass shows it.
void CRunFollower::Fact(const char* key, const std::string& value, const std::string& line) {
    m_log.Write("pager", line);
    ShowFact(key, value, line);
}

} // namespace cli
