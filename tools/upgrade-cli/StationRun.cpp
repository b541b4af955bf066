/*
 * Drives one cradle's upgrade for the bench station. The constructor fixes the port choice, Start
 * builds the engine run and starts its thread, and the host callbacks forward status, progress,
 * facts and messages to the cradle's row in the shared output and to its transcript. Finish joins
 * the thread once and then lets Outcome turn the run's result and record into the row's last text
 * and an exit code. A run whose thread or pipe never came up is finished inside Start, and one
 * never started ends as not started.
 */
#include "tools/upgrade-cli/StationRun.h"

#include "app/AppInfo.h"
#include "platform/MessageBox.h"
#include "run/MessageAdvice.h"
#include "run/RunMessages.h"
#include "run/RunRecord.h"
#include "tools/upgrade-cli/ConsoleBoxes.h"
#include "tools/upgrade-cli/ExitCodes.h"
#include "tools/upgrade-cli/PortAccess.h"
#include "tools/upgrade-cli/PortSelection.h"
#include "tools/upgrade-cli/StationOutput.h"

#include <filesystem>

namespace cli {
namespace {

constexpr const char* kInterruptedText =
    "Interrupted: the run was stopped and the port closed. The pager may still be in programming mode.";
constexpr const char* kNotStartedText = "Not started: the station was stopped first.";
constexpr const char* kHeldText = "another program holds it, or it is gone";
constexpr const char* kDisconnectedText = "the cradle was disconnected during the run";

} // namespace

// Example: "logs/run.log" and port "ttyUSB0" give "logs/run-ttyUSB0.log". A name without an
// extension just gets "-ttyUSB0" added, and the directory is kept.
std::string StationLogPath(const std::string& logFile, const std::string& port) {
    const std::filesystem::path path(logFile);
    std::filesystem::path named = path;
    named.replace_filename(path.stem().string() + "-" + port + path.extension().string());
    return named.string();
}

CStationRun::CStationRun(const CradleInfo& cradle, CodeplugChoice codeplug, CStationOutput& output, int row)
    : CRunFollower(m_log), m_cradle(cradle), m_codeplug(codeplug), m_output(output), m_row(row) {
    // The port choice is filled from this cradle's port, device path and serial number before the
    // run exists, because Start hands m_choice to the run.
    ApplyPortSelection({cradle.port, cradle.devicePath, cradle.serialNumber}, m_choice);
    SetUsbSerial(cradle.serialNumber);
}

CStationRun::~CStationRun() {
    m_run.reset(); // its thread is gone before the follower's pipe and the log
}

void CStationRun::Start() {
    m_log.Write("note", "cradle " + m_cradle.port + " (" + m_cradle.devicePath + ")");
    m_run = std::make_unique<CUpgradeRun>(*this, this, &m_choice);
    // The receive tap is hooked up only when the transcript is active.
    if (m_log.IsActive())
        m_run->SetReceiveTap(&CRunLog::ReceiveTap, &m_log);
    m_run->LoadDefaultFirmware();
    m_run->StartUpgradeThread();
    // Without a started thread or the follower's pipe there is nothing to wait on, so
    // Finish(false) joins at once and puts the outcome on the row.
    if (!m_run->ThreadStarted() || !HasPipe())
        Finish(false); // nothing to wait for
}

void CStationRun::RequestStop() {
    // Only a run that exists and is not yet joined is asked to abort. After the join the request
    // is ignored.
    if (m_run && !m_joined)
        m_run->RequestAbort();
}

int CStationRun::Finish(bool interrupted) {
    // A second call returns the first exit code unchanged, so callers may finish a run more than
    // once.
    if (m_joined)
        return m_exitCode;
    m_joined = true;
    // No run object means Start was never called: the row ends as not started, with the stopped
    // exit code.
    if (!m_run) {
        m_exitCode = kExitStopped;
        m_output.Ended(m_row, kNotStartedText);
        return m_exitCode;
    }
    // Joining first means Outcome reads the result and record only after the run's thread has
    // stopped.
    m_run->Join();
    m_exitCode = Outcome(interrupted);
    return m_exitCode;
}

int CStationRun::ShowMessage(const std::string& text, const std::string& caption, unsigned flags) {
    const std::string shown = caption.empty() ? app::kAppTitle : caption;
    m_log.Write("message", shown + ": " + platform::LfLineBreaks(text));
    // The yes/no/cancel box is the preserve question. It is answered from --codeplug without
    // asking (keep is Yes, default is No), and both the row and the log record the answer.
    if ((flags & platform::MB_TYPEMASK) == platform::MB_YESNOCANCEL) {
        const bool keep = m_codeplug == CodeplugChoice::Keep;
        m_output.Line(m_row, shown + ": " + MessageOneLine(text) + (keep ? " Yes" : " No") +
                                 (keep ? " (--codeplug keep)" : " (--codeplug default)"));
        m_log.Write("answer", keep ? "Yes" : "No");
        return keep ? platform::IDYES : platform::IDNO;
    }
    // A note box is shown as caption plus text, and any other box becomes a failure line. Either
    // is kept as the row's last text unless Outcome replaces it.
    const bool note = shown == runtext::kNoteCaption;
    m_lastMessage = note ? shown + ": " + MessageOneLine(text) : FailureLine(text, shown);
    m_output.Line(m_row, m_lastMessage);
    return platform::IDOK;
}

void CStationRun::ReportMessage(const std::string& text, const std::string& caption, unsigned) {
    const std::string shown = caption.empty() ? app::kAppTitle : caption;
    m_log.Write("message", shown + ": " + platform::LfLineBreaks(text));
    // Unlike ShowMessage, these reports never become the row's last text.
    m_output.Line(m_row, shown + ": " + MessageOneLine(text));
}

void CStationRun::OnProgressShown(bool shown) {
    m_output.ProgressShown(m_row, shown);
}

void CStationRun::ShowStatus(const std::string& text) {
    m_output.Status(m_row, text);
}

void CStationRun::ShowProgress(int percent) {
    m_output.Progress(m_row, percent);
}

void CStationRun::ShowFact(const char* key, const std::string& value, const std::string& line) {
    m_output.Fact(m_row, key, value, line);
}

// The row's last text and the run's exit code, as the single run would end.
int CStationRun::Outcome(bool interrupted) {
    const std::optional<RunResult> result = Result();
    const RunRecord& record = Recorder().Record();
    // Failure is the default, and the branches are checked in order. An interrupt wins over
    // success, and an unopened port keeps the failed code even if the result says stopped.
    int exitCode = kExitFailed;
    std::string text = m_lastMessage;
    if (interrupted) {
        exitCode = kExitStopped;
        text = kInterruptedText;
    } else if (result == RunResult::Succeeded) {
        exitCode = kExitSucceeded;
    } else if (Recorder().PortNotOpened()) {
        // The channel's own message does not say why.
        const auto denied = PermissionProblem(m_cradle.devicePath);
        // When a permission problem is found its reason follows the device path. Otherwise the
        // text says the port is held or gone.
        text = "cannot open " + m_cradle.devicePath + ": " + (denied ? denied->reason : kHeldText);
    } else if (result == RunResult::Stopped) {
        exitCode = kExitStopped;
    }
    // The disconnect is appended to any text. With no text it stands alone as "(...)", so the
    // record's outcome is then not used.
    if (record.cradleDisconnected)
        text += (text.empty() ? "" : " ") + std::string("(") + kDisconnectedText + ")";
    // Only when nothing else was said does the record's own outcome become the row's text.
    if (text.empty())
        text = record.outcome;
    m_log.Write("note", text);
    m_output.Ended(m_row, text);
    // A change to the pager is reported after the row has ended, as a line of its own.
    const std::string change = PagerChangeText(record);
    if (!change.empty()) {
        m_log.Write("note", "Pager now: " + change);
        m_output.Line(m_row, "Pager now: " + change);
    }
    return exitCode;
}

} // namespace cli
