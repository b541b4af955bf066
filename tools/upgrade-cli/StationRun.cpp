#include "tools/upgrade-cli/StationRun.h"

#include "app/AppInfo.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "run/MessageAdvice.h"
#include "run/PagerCommands.h"
#include "run/RunHost.h"
#include "run/RunJournal.h"
#include "run/RunMessages.h"
#include "run/RunObserver.h"
#include "run/RunRecord.h"
#include "run/UpgradeRun.h"
#include "tools/upgrade-cli/ConsoleBoxes.h"
#include "tools/upgrade-cli/ExitCodes.h"
#include "tools/upgrade-cli/HeadlessRun.h"
#include "tools/upgrade-cli/InterruptSignal.h"
#include "tools/upgrade-cli/PortAccess.h"
#include "tools/upgrade-cli/PortSelection.h"
#include "tools/upgrade-cli/RunLog.h"
#include "tools/upgrade-cli/StationOutput.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace cli {
namespace {

constexpr int kRedrawMs = 100; // the table is redrawn at most this often
constexpr const char* kStopWhileWritingWarning =
    "pagers are being written: stopping now leaves them without usable firmware. "
    "Press Ctrl-C again within 5 s to stop every run anyway; otherwise the runs go on.";
constexpr const char* kInterruptedText =
    "Interrupted: the run was stopped and the port closed. The pager may still be in programming mode.";
constexpr const char* kNotStartedText = "Not started: the round was stopped first.";
constexpr const char* kHeldText = "another program holds it, or it is gone";
constexpr const char* kDisconnectedText = "the cradle was disconnected during the run";

// One cradle's run: its engine, what it shows and the answers to its questions.
class CStationRun : public CRunObserver, public CRunHost {
public:
    CStationRun(const CradleInfo& cradle, CodeplugChoice codeplug, CStationOutput& output)
        : m_cradle(cradle), m_codeplug(codeplug), m_output(output), m_row(output.AddRow(cradle.port)) {
        if (::pipe2(m_releasedPipe, O_CLOEXEC | O_NONBLOCK) != 0)
            m_releasedPipe[0] = m_releasedPipe[1] = -1;
        ApplyPortSelection({cradle.port, cradle.devicePath, cradle.serialNumber}, m_choice);
        m_recorder.SetUsbSerial(cradle.serialNumber);
    }
    ~CStationRun() override {
        m_run.reset(); // its thread is gone before the pipe
        for (const int fd : m_releasedPipe)
            if (fd >= 0)
                ::close(fd);
    }
    CStationRun(const CStationRun&) = delete;
    CStationRun& operator=(const CStationRun&) = delete;

    CRunLog& Log() { return m_log; }
    int ReleasedFd() const { return m_releasedPipe[0]; }
    bool Released() const { return m_released.load(); }
    bool Joined() const { return m_joined; }
    bool IsWritingPager() const { return m_run && m_run->IsWritingPager(); }

    void Start() {
        m_log.Write("note", "cradle " + m_cradle.port + " (" + m_cradle.devicePath + ")");
        m_run = std::make_unique<CUpgradeRun>(*this, this, &m_choice);
        if (m_log.IsActive())
            m_run->SetReceiveTap(&CRunLog::ReceiveTap, &m_log);
        m_run->LoadDefaultFirmware();
        m_run->StartUpgradeThread();
        if (!m_run->ThreadStarted() || m_releasedPipe[0] < 0)
            Finish(false); // nothing to wait for
    }
    void RequestStop() {
        if (m_run && !m_joined)
            m_run->RequestAbort();
    }
    // Joins the run's thread and says how it ended; returns the exit code of the run alone.
    int Finish(bool interrupted) {
        if (m_joined)
            return m_exitCode;
        m_joined = true;
        if (!m_run) {
            m_exitCode = kExitStopped;
            m_output.Ended(m_row, kNotStartedText);
            return m_exitCode;
        }
        m_run->Join();
        m_joined = true;
        m_exitCode = Outcome(interrupted);
        return m_exitCode;
    }
    const RunRecord& Record() const { return m_recorder.Record(); }
    bool Ended() const { return m_recorder.Ended(); }

    // --- the run's host ---
    int ShowMessage(const std::string& text, const std::string& caption, unsigned flags) override {
        const std::string shown = caption.empty() ? app::kAppTitle : caption;
        m_log.Write("message", shown + ": " + platform::LfLineBreaks(text));
        if ((flags & platform::MB_TYPEMASK) == platform::MB_YESNOCANCEL) {
            const bool keep = m_codeplug == CodeplugChoice::Keep;
            m_output.Line(m_row, shown + ": " + MessageOneLine(text) + (keep ? " Yes" : " No") +
                                     (keep ? " (--codeplug keep)" : " (--codeplug default)"));
            m_log.Write("answer", keep ? "Yes" : "No");
            return keep ? platform::IDYES : platform::IDNO;
        }
        const bool note = shown == runtext::kNoteCaption;
        m_lastMessage = note ? shown + ": " + MessageOneLine(text) : FailureLine(text, shown);
        m_output.Line(m_row, m_lastMessage);
        return platform::IDOK;
    }
    // The channel's own reports ("buff full"): noted on the row, the run goes on.
    void ReportMessage(const std::string& text, const std::string& caption, unsigned) override {
        const std::string shown = caption.empty() ? app::kAppTitle : caption;
        m_log.Write("message", shown + ": " + platform::LfLineBreaks(text));
        m_output.Line(m_row, shown + ": " + MessageOneLine(text));
    }
    int ChooseCradle(const CSerInfoArray&) override { return -1; }

    // --- the run's observer (its worker thread) ---
    void OnStatus(const std::string& text) override {
        m_log.Write("status", text);
        m_output.Status(m_row, text);
    }
    void OnProgress(const std::string& caption, int position) override {
        m_log.Write("progress", caption);
        m_output.Progress(m_row, position);
    }
    void OnProgressShown(bool shown) override { m_output.ProgressShown(m_row, shown); }
    void OnCommand(std::string_view text) override {
        m_log.Write("send", text);
        m_recorder.OnCommand(text);
    }
    void OnPortOpened(const std::string& portName) override { m_recorder.OnPortOpened(portName); }
    void OnPortNotOpened(const std::string& portName) override { m_recorder.OnPortNotOpened(portName); }
    void OnFirmwareVersion(const PagerVersion& version) override {
        m_recorder.OnFirmwareVersion(version);
        Fact("firmware", VersionText(version),
             "Pager firmware: " + VersionText(version) + " (kit " + KitFirmwareText() + ")");
    }
    void OnPathDecided(bool firmwareSkipped, bool replaceCodeplug) override {
        m_recorder.OnPathDecided(firmwareSkipped, replaceCodeplug);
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
    void OnRunReleased() override {
        m_released = true;
        const char byte = 1;
        (void)!::write(m_releasedPipe[1], &byte, 1);
    }

private:
    void Fact(const char* key, const std::string& value, const std::string& line) {
        m_log.Write("pager", line);
        m_output.Fact(m_row, key, value, line);
    }

    // The row's last text and the run's exit code, as the single run would end.
    int Outcome(bool interrupted) {
        const int result = m_result.load();
        int exitCode = kExitFailed;
        std::string text = m_lastMessage;
        if (interrupted) {
            exitCode = kExitStopped;
            text = kInterruptedText;
        } else if (result == static_cast<int>(RunResult::Succeeded)) {
            exitCode = kExitSucceeded;
        } else if (m_recorder.PortNotOpened()) {
            // The channel's own message does not say why.
            const auto denied = PermissionProblem(m_cradle.devicePath);
            text = "cannot open " + m_cradle.devicePath + ": " + (denied ? denied->reason : kHeldText);
        } else if (result == static_cast<int>(RunResult::Stopped)) {
            exitCode = kExitStopped;
        }
        if (Record().cradleDisconnected)
            text += (text.empty() ? "" : " ") + std::string("(") + kDisconnectedText + ")";
        if (text.empty())
            text = Record().outcome;
        m_log.Write("note", text);
        m_output.Ended(m_row, text);
        const std::string change = PagerChangeText(Record());
        if (!change.empty()) {
            m_log.Write("note", "Pager now: " + change);
            m_output.Line(m_row, "Pager now: " + change);
        }
        return exitCode;
    }

    static constexpr int kNoResult = -1;

    const CradleInfo m_cradle;
    const CodeplugChoice m_codeplug;
    CStationOutput& m_output;
    const int m_row;
    SPortChoice m_choice;
    CRunLog m_log;
    CRunRecorder m_recorder;
    std::string m_lastMessage;
    std::atomic<int> m_result{kNoResult};
    std::atomic<bool> m_released{false};
    int m_releasedPipe[2] = {-1, -1};
    std::unique_ptr<CUpgradeRun> m_run;
    bool m_joined = false;
    int m_exitCode = kExitFailed;
};

// Waits for every run to let go of its thread, joining each as it does. True when the
// technician stopped the round; every run has been told to stop then.
bool WaitForRuns(std::vector<std::unique_ptr<CStationRun>>& runs, const CInterruptSignal& interrupt,
                 CStationOutput& output) {
    std::optional<std::uint64_t> warnedAtMs;
    for (;;) {
        std::vector<pollfd> fds{{interrupt.NotifyFd(), POLLIN, 0}};
        std::vector<CStationRun*> waiting;
        for (auto& run : runs)
            if (!run->Joined()) {
                fds.push_back({run->ReleasedFd(), POLLIN, 0});
                waiting.push_back(run.get());
            }
        output.Redraw();
        if (waiting.empty())
            return false;
        if (::poll(fds.data(), fds.size(), output.Terminal() ? kRedrawMs : -1) < 0) {
            if (errno == EINTR)
                continue;
            return false; // nothing to wait on: the caller joins the threads itself
        }
        for (std::size_t i = 0; i < waiting.size(); ++i)
            if (fds[i + 1].revents != 0)
                waiting[i]->Finish(false);
        if (fds[0].revents == 0)
            continue;
        const int signals = interrupt.Drain();
        const bool writing = std::any_of(waiting.begin(), waiting.end(),
                                         [](const CStationRun* run) { return run->IsWritingPager(); });
        if (writing) {
            const std::uint64_t now = platform::Clock::NowMs();
            const bool confirmed = signals > 1 || (warnedAtMs && now - *warnedAtMs <= kConfirmStopWindowMs);
            if (!confirmed) {
                warnedAtMs = now;
                interrupt.Forget();
                for (auto& run : runs)
                    run->Log().Write("note", kStopWhileWritingWarning);
                std::fprintf(stderr, "%s: %s\n", kProgramName, kStopWhileWritingWarning);
                continue;
            }
        }
        return true;
    }
}

} // namespace

std::string StationLogPath(const std::string& logFile, const std::string& port) {
    const std::filesystem::path path(logFile);
    std::filesystem::path named = path;
    named.replace_filename(path.stem().string() + "-" + port + path.extension().string());
    return named.string();
}

bool RunStationRound(const std::vector<CradleInfo>& cradles, CodeplugChoice codeplug,
                     const std::string& logFile, CStationOutput& output, const CInterruptSignal& interrupt,
                     JournalTarget& journal, StationTally& tally, std::string* error) {
    std::vector<std::unique_ptr<CStationRun>> runs;
    for (const CradleInfo& cradle : cradles) {
        runs.push_back(std::make_unique<CStationRun>(cradle, codeplug, output));
        if (!logFile.empty() && !runs.back()->Log().Open(StationLogPath(logFile, cradle.port), error))
            return false;
    }
    for (auto& run : runs)
        if (!interrupt.Raised())
            run->Start();
    bool interrupted = interrupt.Raised() || WaitForRuns(runs, interrupt, output);
    if (interrupted)
        for (auto& run : runs)
            run->RequestStop();
    for (auto& run : runs) {
        const int exitCode = run->Finish(interrupted && !run->Released());
        (exitCode == kExitSucceeded ? tally.succeeded
         : exitCode == kExitFailed  ? tally.failed
                                    : tally.stopped)++;
        if (run->Ended())
            if (const std::string problem = AppendToJournal(journal.path, run->Record()); !problem.empty()) {
                if (!journal.failureReported)
                    std::fprintf(stderr, "%s: journal: %s (the runs are not affected)\n", kProgramName,
                                 problem.c_str());
                journal.failureReported = true;
            }
    }
    tally.interrupted = tally.interrupted || interrupted;
    return true;
}

} // namespace cli
