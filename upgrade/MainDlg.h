#pragma once
// The upgrade dialog: one per upgrade run. It shows the kit's versions, a status line and a
// progress bar, owns everything the run works on (the serial channel, the firmware block table,
// the codeplug images, the run's flags) and runs the run's steps on a worker thread of its own,
// each step calling the next.
#include "controls/FontStatic.h"
#include "controls/ProgressEx.h"
#include "images/CommFile.h"
#include "images/DefaultCodeplug.h"
#include "platform/Thread.h"
#include "serial/SerialChannel.h"
#include "upgrade/Exchange.h"
#include "upgrade/RunObserver.h"

#include <QBasicTimer>
#include <QFont>
#include <QLineEdit>
#include <QString>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class QLabel;

class CMainDlg : public QWidget {
    Q_OBJECT
public:
    static constexpr int IDD_MAINDLG = 323;

    explicit CMainDlg(QWidget* parent = nullptr);
    // The status line's font height for a dialog window of this height in pixels.
    static int StatusFontSize(int dialogHeightPx);
    ~CMainDlg() override;

    // Builds the dialog's controls as a child window of `parent` (the view) and initialises them.
    bool Create(QWidget* parent);
    // Reads the kit's firmware file into the block table (on the GUI thread, before the run).
    void LoadDefaultFirmware();
    // Starts the run's worker thread.
    void StartUpgradeThread();
    // True while a run is between its first erase and its last write: closing the program then
    // may leave the pager unusable.
    bool IsWritingPager() const { return m_bWritingPager.load(); }
    // Tells the run to stop at its next exchange without waiting for it (any thread, also from
    // within a box the run waits for): nothing more is sent, the port closes and the run ends as
    // stopped.
    void RequestAbort();
    // Ends a running run at once (the program is closing): the run stops at its next exchange,
    // closes the port and ends; returns when the worker thread has ended. Not from inside a box
    // or dialog the run is waiting for.
    void AbortForShutdown();
    // Follows the run's status texts and progress (set before the run starts; not owned).
    void SetRunObserver(CRunObserver* observer) { m_pObserver = observer; }
    // True once the run has ended through EndUpgradeRun.
    bool RunEnded() const { return m_bRunEnded.load(); }

    // --- the run's steps (worker thread), in chain order ---
    void ConnectPager();
    void ReadFirmwareVersion();
    void BeginFirmwareUpdate();
    void EraseFirmware();
    void WriteFirmwareBlocks();
    void EraseBoot();
    void WriteBootBlocks();
    void SwapBoot();
    void EndFirmwareUpdate();
    void ReadPagerCodeplug();
    void LoadDefaultCodeplug();
    void CheckCodeplugVersion();
    void WriteCodeplug();
    void FinishCodeplug();
    // Returns true when it has ended the run itself.
    bool CloseCodeplugUnchanged();

    void BuildBlockFrame(int k);
    void BuildBootBlockFrame(int k);
    void SendCommand(std::string_view text);
    void EndUpgradeRun();
    void ConvertFirmwareText();

    // --- members, in the order the run knows them ---
    CProgressEx m_progress;
    QLineEdit m_editFwVersion;
    QString m_strFwVersion;
    QLineEdit m_editCpVersion;
    QString m_strCpVersion;
    CFontStatic m_status;
    std::string m_strHexText;
    CSerialChannel m_serial;
    platform::Thread m_pWorkerThread;
    std::uint8_t m_abyCodeplug[images::kCodeplugSize] = {};
    std::uint8_t m_abyPagerCodeplug[images::kCodeplugSize] = {};
    std::atomic<int> m_nTimerTicks{0};
    std::string m_strBlockText;
    std::string m_strBlockSum;
    std::string m_strModelCode;
    int m_bWriteDefaultCodeplug = 0;
    int m_bFirmwareSkipped = 0;
    QFont m_fontStatus;
    CCommFile m_hexImage;

protected:
    void timerEvent(QTimerEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    friend class RunExchange;
    static int UpgradeThreadProc(CMainDlg* dlg);
    void OnInitDialog();
    void LayOutTemplate();

    // Status line, progress bar, messages and the tick timer, callable from the worker thread.
    void SetStatus(const char* text);
    void SetProgress(const QString& caption, int pos);
    void SetProgressPercent(int percent); // "%2d%%" caption, then the position
    void ShowProgress(bool show);
    int Message(const std::string& text, const char* caption, unsigned flags);
    void StartTickTimer();
    void StopTickTimer();
    void ClosePort();
    // Closes the port, shows the message and ends the run.
    void Fail(const char* text, const char* caption = nullptr);
    // Ends a run that stops without a message of its own (the technician cancelled, the port
    // could not be opened, the program is closing): the dialog closes and a new run can start.
    void EndQuietly();
    // True when the exchange got its answer. Otherwise ends the run as most steps do: a time-out
    // or a refusal with its message (the refusal with its status line, when it has one), a run
    // without answers or a closing program quietly.
    bool Answered(ExchangeResult result, const char* timeOutText, const char* refusedText,
                  const char* refusedStatus = nullptr);
    int AskPreserveCodeplug();
    void RunOnGuiThread(const std::function<void()>& call);

    // The exchange shapes, written once and used by the steps.
    ExchangeResult Exchange(std::string_view command, const ExchangeShape& shape, std::uint8_t expected);
    // Ok when the last of the cycles was acknowledged, Refused when it was not.
    ExchangeResult EraseCycles(std::string_view command, const EraseShape& shape);
    // Sends table lines [first, end) as application (boot = false) or boot block writes.
    ExchangeResult BlockPass(int first, int end, bool boot, const BlockPassShape& shape);
    bool HasUsableImage() const;

    QLabel* m_picture = nullptr;
    CRunObserver* m_pObserver = nullptr;
    QString m_strLastCaption; // what the run last told the progress bar (worker thread)
    int m_nLastPos = -1;
    QBasicTimer m_tickTimer;
    std::string m_strHexPath;
    std::string m_strHexFault; // why the firmware file cannot be used; empty when it can
    std::atomic<int> m_bRunEnded{0};
    std::atomic<RunResult> m_runResult{RunResult::Failed};
    bool m_bCloseFailed = false; // CloseCodeplugUnchanged showed an error
    std::atomic<int> m_bAbort{0};
    std::atomic<int> m_bWritingPager{0};
    std::atomic<int> m_bWorkerDone{0};
};
