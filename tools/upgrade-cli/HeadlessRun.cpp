/*
 * Runs one upgrade from the terminal. RunUpgradeOnce applies the selected cradle to a port choice,
 * then builds a console host that answers the run's questions and a follower that prints its
 * progress. It starts the run on its own thread and waits on two pipes: one becomes readable when
 * the run releases its thread, the other is fed by the signal handlers. While the pager is
 * written, CStopConfirmation may hold a stop request back; once the wait ends, a run that still
 * holds its thread is aborted, then joined. Outcome turns the follower's and the prompts' state
 * into the exit code, and Conclude reports the record with that code.
 */
#include "tools/upgrade-cli/HeadlessRun.h"

#include "platform/MessageBox.h"
#include "run/JsonText.h"
#include "run/PagerCommands.h"
#include "run/RunHost.h"
#include "run/RunJournal.h"
#include "run/RunObserver.h"
#include "run/RunRecord.h"
#include "run/UpgradeRun.h"
#include "tools/upgrade-cli/ConsoleBoxes.h"
#include "tools/upgrade-cli/ConsoleOutput.h"
#include "tools/upgrade-cli/ExitCodes.h"
#include "tools/upgrade-cli/InterruptSignal.h"
#include "tools/upgrade-cli/PortAccess.h"
#include "tools/upgrade-cli/RunFollower.h"
#include "tools/upgrade-cli/RunLog.h"

#include <cerrno>
#include <cstdint>
#include <optional>

#include <poll.h>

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

// Prints what the run shows: status lines, the bar, and with --json the pager's facts and path as
// events.
class CConsoleFollower final : public CRunFollower {
public:
    CConsoleFollower(CConsoleOutput& console, CRunLog& log) : CRunFollower(log), m_console(console) {}

    void OnProgressShown(bool shown) override { m_console.ProgressShown(shown); }
    void OnCommand(std::string_view text) override {
        // The base class handles the command first; then each command that starts like a block
        // write advances the bar's block count.
        CRunFollower::OnCommand(text);
        if (IsBlockWrite(text))
            m_console.BlockSent();
    }
    void OnPathDecided(bool firmwareSkipped, bool replaceCodeplug) override {
        CRunFollower::OnPathDecided(firmwareSkipped, replaceCodeplug);
        // Event writes only with --json. In text mode the skipped firmware gets a plain stdout
        // line instead, built from the firmware version the recorder holds.
        m_console.Event(CJsonLine()
                            .Add("event", "path")
                            .Add("firmwareSkipped", firmwareSkipped)
                            .Add("codeplug", replaceCodeplug ? kPathReplace : kPathKeep)
                            .Text());
        if (firmwareSkipped && !m_console.Json())
            m_console.Message("The pager's firmware " + Recorder().Record().firmwareBefore +
                                  " is newer than the kit's " + KitFirmwareText() +
                                  ": the firmware is not written, only the codeplug part runs.",
                              false);
    }

private:
    void ShowStatus(const std::string& text) override { m_console.Status(text); }
    void ShowProgress(int percent) override { m_console.Progress(percent); }
    // A "pager" event, or a status line.
    void ShowFact(const char* key, const std::string& value, const std::string& line) override {
        if (m_console.Json())
            m_console.Event(CJsonLine().Add("event", "pager").Add(key, value).Text());
        else
            m_console.Status(line);
    }
    static bool IsBlockWrite(std::string_view text) {
        // A prefix match against both block-write commands, firmware and codeplug: a command whose
        // text begins with either counts as one block.
        for (const std::string_view start : {pagercmd::kWriteBlock, pagercmd::kWriteCodeplugBlock})
            if (text.substr(0, start.size()) == start)
                return true;
        return false;
    }

    CConsoleOutput& m_console;
};

// The run's questions on the terminal. The runner has chosen its cradle before the run.
class CConsoleHost : public CRunHost {
public:
    explicit CConsoleHost(CConsoleBoxes& boxes) : m_boxes(boxes) {}
    int ShowMessage(const std::string& text, const std::string& caption, unsigned flags) override {
        return m_boxes.ShowMessageBox(text, caption, flags);
    }
    void ReportMessage(const std::string& text, const std::string& caption, unsigned flags) override {
        m_boxes.ReportMessage(text, caption, flags);
    }
    // Returns -1, no index into the array: the cradle comes from the port choice applied before
    // the run, so nothing is chosen here.
    int ChooseCradle(const CSerInfoArray&) override { return -1; }

private:
    CConsoleBoxes& m_boxes;
};

// Waits until the run lets go of its thread, or until the technician stops it: true then.
bool WaitForRun(const CUpgradeRun& run, const CRunFollower& follower, const CInterruptSignal& interrupt,
                CConsoleOutput& console, CRunLog& log) {
    // Kept for the whole wait, so that a second Ctrl-C can be matched against the time of the
    // first warning.
    CStopConfirmation confirmation;
    // fds[0] turns readable when the run releases its thread, fds[1] after each signal; the wait
    // has no timeout.
    pollfd fds[2] = {{follower.ReleasedFd(), POLLIN, 0}, {interrupt.NotifyFd(), POLLIN, 0}};
    for (;;) {
        // A signal arriving during poll can make it fail with EINTR. That only restarts the wait,
        // and the signal itself is then seen through fds[1].
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return false; // nothing to wait on: the caller waits for the thread itself
        }
        // The release is checked first: when the run has ended and a signal came in the same
        // wake-up, the run counts as ended, not stopped.
        if (fds[0].revents != 0)
            return false;
        if (fds[1].revents == 0)
            continue;
        // Drain returns how many signals queued since the last wake-up. For example, two quick
        // Ctrl-C give 2, which stops at once even while writing; outside a write, any request
        // stops.
        if (confirmation.Stops(interrupt.Drain(), run.IsWritingPager(), interrupt))
            return true;
        // Not stopped yet: the technician is warned, and the loop waits again for the release or
        // the next signal.
        log.Write("note", kStopWhileWritingWarning);
        console.Message(std::string(kProgramName) + ": " + kStopWhileWritingWarning, true);
    }
}

// After the run: what the pager has now, the journal line, the result event.
void Conclude(const CRunRecorder& recorder, int exitCode, CConsoleOutput& console, CRunLog& log,
              JournalTarget& journal) {
    // Only a run that reached its end has a record to report; otherwise no note, journal line or
    // result event is produced.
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
    // The journal error is logged after every run but printed only once per session, guarded by
    // failureReported in the caller's JournalTarget.
    if (const std::string error = AppendToJournal(journal.path, record); !error.empty()) {
        log.Write("note", "journal: " + error);
        if (!journal.failureReported)
            console.Message(std::string(kProgramName) + ": journal: " + error + " (the run is not affected)",
                            true);
        journal.failureReported = true;
    }
    // The result event comes last and carries the exit code from Outcome, which is why
    // RunUpgradeOnce computes the code before calling Conclude.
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
    // The runner's own choice, for this run alone.
    SPortChoice portChoice;
    // portChoice is handed to the run by address below and outlives it, since the run is destroyed
    // at the end of the inner block.
    ApplyPortSelection(selection, portChoice);
    if (!selection.port.empty())
        log.Write("note", "cradle " + selection.port + " (" + selection.devicePath + ")");

    // The prompts get the latch descriptor, so a question waiting for the terminal also wakes on a
    // signal.
    CConsoleBoxes boxes(codeplug, console, log, interrupt.LatchFd());
    CConsoleFollower follower(console, log);
    follower.SetUsbSerial(selection.usbSerial);
    bool interrupted = false;
    {
        CConsoleHost host(boxes);
        CUpgradeRun run(host, &follower, &portChoice);
        if (log.IsActive())
            run.SetReceiveTap(&CRunLog::ReceiveTap, &log);
        // Declining a question asks the run to abort; Outcome later reports the decline as
        // kExitStopped.
        boxes.OnDeclined([&run] { run.RequestAbort(); });
        run.LoadDefaultFirmware();
        run.StartUpgradeThread();
        // The wait runs only when the thread started, the follower has its release pipe and no
        // signal came before. Otherwise control goes straight to the checks below and Join.
        if (run.ThreadStarted() && follower.HasPipe() && !interrupt.Raised())
            interrupted = WaitForRun(run, follower, interrupt, console, log);
        // A signal that came before the wait, or while it ended for another reason, still marks
        // the run as interrupted.
        interrupted = interrupted || interrupt.Raised();
        if (run.ThreadStarted() && !follower.Released()) {
            // Stopped from here; the run may end on its own meanwhile.
            console.ProgressShown(false);
            console.Message("Stopping the run...", true);
            run.AbortForShutdown();
        }
        run.Join();
    }
    // The bar is hidden again whichever way the run ended, before any closing message is printed.
    console.ProgressShown(false);

    const int exitCode = Outcome(follower, boxes, interrupted, selection, console, log);
    Conclude(follower.Recorder(), exitCode, console, log, journal);
    return exitCode;
}

namespace {

int Outcome(const CRunFollower& follower, const CConsoleBoxes& boxes, bool interrupted,
            const PortSelection& selection, CConsoleOutput& console, CRunLog& log) {
    // A declined question counts only when no signal came. When both happened, the interrupt note
    // is given instead; either way the code is kExitStopped.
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
    // No result, or one that is neither Succeeded nor Stopped, falls through to kExitFailed.
    const std::optional<RunResult> result = follower.Result();
    if (result == RunResult::Succeeded)
        return kExitSucceeded;
    if (result == RunResult::Stopped)
        return kExitStopped;
    // The channel's message cannot say why the port did not open; the system can.
    if (follower.Recorder().PortNotOpened())
        if (const auto denied = PermissionProblem(selection.devicePath)) {
            // When the port did not open and the system reports a permission problem on the device
            // path, the reason and fix go to stderr and the reason alone to the log.
            console.Message(std::string(kProgramName) + ": " + denied->reason + "\n" + denied->fix, true);
            log.Write("note", denied->reason);
        }
    return kExitFailed;
}

} // namespace
} // namespace cli
