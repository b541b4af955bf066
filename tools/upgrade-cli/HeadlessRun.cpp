#include "tools/upgrade-cli/HeadlessRun.h"

#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "run/JsonText.h"
#include "run/PagerCommands.h"
#include "run/RunFlags.h"
#include "run/RunJournal.h"
#include "run/RunObserver.h"
#include "run/RunRecord.h"
#include "serial/ReceiveState.h"
#include "tools/upgrade-cli/ConsoleBoxes.h"
#include "tools/upgrade-cli/ConsoleOutput.h"
#include "tools/upgrade-cli/ExitCodes.h"
#include "tools/upgrade-cli/InterruptSignal.h"
#include "tools/upgrade-cli/PortAccess.h"
#include "tools/upgrade-cli/RunLog.h"
#include "upgrade/MainDlg.h"

#include <QEventLoop>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <optional>

namespace cli {
namespace {

constexpr const char* kInterruptedNote =
    "Interrupted: the run was stopped and the port closed. The pager may still be in programming "
    "mode: leave it in the cradle and run the upgrade again.";
constexpr const char* kStopWhileWritingWarning =
    "the pager is being written: stopping now leaves it without usable firmware. "
    "Press Ctrl-C again within 5 s to stop anyway; otherwise the run goes on.";
constexpr const char* kCradleDisconnectedNote =
    "the cradle was disconnected during the run; plug it in again, wait two seconds and run the "
    "upgrade again (the pager may need the whole upgrade)";
constexpr const char* kLostReadsNote =
    " receive reads lost: the pager sent faster than its bytes could be taken";
constexpr const char* kDeclinedNote =
    "Stopped at the question: nothing more was sent, the pager was not changed.";

// Prints and logs what the run shows, says what the pager is, and keeps how it ended.
class CRunFollower : public CRunObserver {
public:
    CRunFollower(CConsoleOutput& console, CRunLog& log, CRunRecorder& recorder)
        : m_console(console), m_log(log), m_recorder(recorder) {}

    void OnStatus(const std::string& text) override {
        m_log.Write("status", text);
        m_console.Status(text);
    }
    void OnProgress(const std::string& caption, int position) override {
        m_log.Write("progress", caption);
        m_console.Progress(position);
    }
    void OnProgressShown(bool shown) override { m_console.ProgressShown(shown); }
    void OnCommand(std::string_view text) override {
        m_log.Write("send", text);
        m_recorder.OnCommand(text);
        if (IsBlockWrite(text))
            m_console.BlockSent();
    }
    void OnPortOpened(const std::string& portName) override { m_recorder.OnPortOpened(portName); }
    void OnFirmwareVersion(const PagerVersion& version) override {
        m_recorder.OnFirmwareVersion(version);
        Fact("firmware", VersionText(version),
             "Pager firmware: " + VersionText(version) + " (kit " + KitFirmwareText() + ")");
    }
    void OnPathDecided(bool firmwareSkipped, bool replaceCodeplug) override {
        m_recorder.OnPathDecided(firmwareSkipped, replaceCodeplug);
        m_console.Event(CJsonLine()
                            .Add("event", "path")
                            .Add("firmwareSkipped", firmwareSkipped)
                            .Add("codeplug", replaceCodeplug ? kPathReplace : kPathKeep)
                            .Text());
        if (firmwareSkipped && !m_console.Json())
            m_console.Message("The pager's firmware " + m_recorder.Record().firmwareBefore +
                                  " is newer than the kit's " + KitFirmwareText() +
                                  ": the firmware is not written, only the codeplug part runs.",
                              false);
    }
    void OnFirmwareWritten() override { m_recorder.OnFirmwareWritten(); }
    void OnPagerCodeplug(std::span<const std::uint8_t> bytes, const std::string& modelCode) override {
        m_recorder.OnPagerCodeplug(bytes, modelCode);
        Fact("model", modelCode, "Pager model: " + modelCode);
    }
    void OnCodeplugVersion(const PagerVersion& version) override {
        m_recorder.OnCodeplugVersion(version);
        Fact("codeplug", VersionText(version),
             "Pager codeplug: " + VersionText(version) + " (kit " + KitCodeplugText() + ")");
    }
    void OnCodeplugWritten() override { m_recorder.OnCodeplugWritten(); }
    void OnMessage(const std::string& text, const std::string& caption) override {
        m_recorder.OnMessage(text, caption);
    }
    void OnLinkTrouble(bool cradleDisconnected, std::uint32_t lostReads) override {
        m_recorder.OnLinkTrouble(cradleDisconnected, lostReads);
    }
    void OnRunEnded(RunResult result) override {
        m_recorder.OnRunEnded(result);
        m_result = static_cast<int>(result);
    }

    std::optional<RunResult> Result() const {
        const int result = m_result.load();
        return result == kNoResult ? std::nullopt : std::optional<RunResult>(static_cast<RunResult>(result));
    }

private:
    static bool IsBlockWrite(std::string_view text) {
        for (const std::string_view start : {pagercmd::kWriteBlock, pagercmd::kWriteCodeplugBlock})
            if (text.substr(0, start.size()) == start)
                return true;
        return false;
    }
    // One thing learnt about the pager: a "pager" event, or a status line.
    void Fact(const char* key, const std::string& value, const std::string& line) {
        m_log.Write("pager", line);
        if (m_console.Json())
            m_console.Event(CJsonLine().Add("event", "pager").Add(key, value).Text());
        else
            m_console.Status(line);
    }

    CConsoleOutput& m_console;
    CRunLog& m_log;
    CRunRecorder& m_recorder;
    // A plain int, so that the atomic is lock-free with every compiler (no libatomic).
    static constexpr int kNoResult = -1;
    std::atomic<int> m_result{kNoResult};
};

// After the run: what the pager has now, the journal line, the result event.
void Conclude(const CRunRecorder& recorder, int exitCode, CConsoleOutput& console, CRunLog& log,
              JournalTarget& journal) {
    if (!recorder.Ended())
        return;
    const RunRecord& record = recorder.Record();
    if (record.cradleDisconnected) {
        log.Write("note", kCradleDisconnectedNote);
        console.Message(std::string(kProgramName) + ": " + kCradleDisconnectedNote + " (" + record.port + ")",
                        true);
    }
    if (record.lostReads != 0) {
        const std::string lost = std::to_string(record.lostReads) + kLostReadsNote;
        log.Write("note", lost);
        console.Message(std::string(kProgramName) + ": " + lost, true);
    }
    const std::string change = PagerChangeText(record);
    if (!change.empty()) {
        log.Write("note", "Pager now: " + change);
        if (!console.Json())
            console.Message("Pager now: " + change, false);
    }
    if (const std::string error = AppendToJournal(journal.path, record); !error.empty()) {
        log.Write("note", "journal: " + error);
        if (!journal.failureReported)
            console.Message(std::string(kProgramName) + ": journal: " + error + " (the run is not affected)",
                            true);
        journal.failureReported = true;
    }
    console.Event(CJsonLine()
                      .Add("event", "result")
                      .Add("outcome", record.outcome)
                      .Add("exitCode", exitCode)
                      .Add("message", record.message)
                      .Add("port", record.port)
                      .Add("model", record.model)
                      .Add("firmwareBefore", record.firmwareBefore)
                      .Add("firmwareAfter", record.firmwareAfter)
                      .Add("codeplugBefore", record.codeplugBefore)
                      .Add("codeplugAfter", record.codeplugAfter)
                      .Add("change", change)
                      .Add("durationMs", record.durationMs)
                      .Add("cradleDisconnected", record.cradleDisconnected)
                      .Add("lostReads", static_cast<std::int64_t>(record.lostReads))
                      .Text());
}

// How the run ended, as the exit code; prints the runner's own closing note.
int Outcome(const CRunFollower& follower, const CConsoleBoxes& boxes, bool interrupted,
            const PortSelection& selection, CConsoleOutput& console, CRunLog& log);

} // namespace

int RunUpgradeOnce(const PortSelection& selection, CodeplugChoice codeplug, CConsoleOutput& console,
                   CRunLog& log, const CInterruptSignal& interrupt, JournalTarget& journal) {
    ApplyPortSelection(selection);
    if (!selection.port.empty())
        log.Write("note", "cradle " + selection.port + " (" + selection.devicePath + ")");

    CConsoleBoxes boxes(codeplug, console, log, interrupt.LatchFd());
    platform::SetMessageBoxHandler(
        [&boxes](const platform::MessageBoxRequest& request) { return boxes.Show(request); });
    if (log.IsActive())
        SetReceiveTap(&CRunLog::ReceiveTap, &log);
    CRunRecorder recorder;
    recorder.SetUsbSerial(selection.usbSerial);
    CRunFollower follower(console, log, recorder);
    bool interrupted = false;
    {
        QWidget view; // never shown: the dialog's parent, as the window program's view is
        g_bReadyToUpgrade = 0;
        auto* dlg = new CMainDlg(nullptr);
        QPointer<CMainDlg> alive(dlg);
        QEventLoop loop;
        QObject::connect(dlg, &QObject::destroyed, &loop, &QEventLoop::quit);
        QSocketNotifier notifier(interrupt.NotifyFd(), QSocketNotifier::Read);
        std::optional<std::uint64_t> warnedAtMs;
        QObject::connect(&notifier, &QSocketNotifier::activated, &loop, [&] {
            const int signals = interrupt.Drain();
            // Between the erase and the last write a stop leaves a pager that does not start:
            // only a second request, soon after the warning, stops it.
            if (alive && alive->IsWritingPager()) {
                const std::uint64_t now = platform::Clock::NowMs();
                const bool confirmed =
                    signals > 1 || (warnedAtMs && now - *warnedAtMs <= kConfirmStopWindowMs);
                if (!confirmed) {
                    warnedAtMs = now;
                    interrupt.Forget();
                    log.Write("note", kStopWhileWritingWarning);
                    console.Message(std::string(kProgramName) + ": " + kStopWhileWritingWarning, true);
                    return;
                }
            }
            interrupted = true;
            loop.quit();
        });

        boxes.OnDeclined([dlg] { dlg->RequestAbort(); });
        dlg->SetRunObserver(&follower);
        dlg->Create(&view);
        dlg->LoadDefaultFirmware();
        dlg->StartUpgradeThread();
        if (alive && !interrupt.Raised())
            loop.exec();
        interrupted = interrupted || interrupt.Raised();
        if (alive) {
            // Stopped from here, outside any event delivery; the run's end may release the dialog
            // while it is stopped, else it goes here.
            console.ProgressShown(false);
            console.Message("Stopping the run...", true);
            dlg->AbortForShutdown();
            // cppcheck-suppress identicalInnerCondition ; the run's end may have released it just now
            if (alive)
                delete alive.data();
        }
    }
    SetReceiveTap(nullptr, nullptr);
    platform::SetMessageBoxHandler({});
    console.ProgressShown(false);

    const int exitCode = Outcome(follower, boxes, interrupted, selection, console, log);
    Conclude(recorder, exitCode, console, log, journal);
    return exitCode;
}

namespace {

int Outcome(const CRunFollower& follower, const CConsoleBoxes& boxes, bool interrupted,
            const PortSelection& selection, CConsoleOutput& console, CRunLog& log) {
    if (boxes.Declined() && !interrupted) {
        log.Write("note", kDeclinedNote);
        console.Message(std::string(kProgramName) + ": " + kDeclinedNote, true);
        return kExitStopped;
    }
    if (interrupted) {
        log.Write("note", kInterruptedNote);
        console.Message(std::string(kProgramName) + ": " + kInterruptedNote, true);
        return kExitStopped;
    }
    const std::optional<RunResult> result = follower.Result();
    if (!result || *result == RunResult::Failed)
        return kExitFailed;
    if (*result == RunResult::Succeeded)
        return kExitSucceeded;
    // Stopped without the technician: the port did not open, and the channel has said so.
    if (boxes.FailureShown()) {
        if (const auto denied = PermissionProblem(selection.devicePath)) {
            console.Message(std::string(kProgramName) + ": " + denied->reason + "\n" + denied->fix, true);
            log.Write("note", denied->reason);
        }
        return kExitFailed;
    }
    return kExitStopped;
}

} // namespace
} // namespace cli
