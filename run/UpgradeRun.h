#pragma once
// One upgrade run: the serial channel, the firmware block table, the codeplug images and the run's
// flags, and the steps that work on them on a worker thread of the run's own, each step calling
// the next. It shows what it does through a CRunObserver and asks through a CRunHost; it knows
// nothing of windows.
#include "images/CommFile.h"
#include "images/DefaultCodeplug.h"
#include "platform/Thread.h"
#include "run/Exchange.h"
#include "run/PagerLink.h"
#include "run/RunHost.h"
#include "run/RunObserver.h"
#include "serial/PortChoice.h"
#include "serial/SerialChannel.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

class CUpgradeRun {
public:
    // All three must outlive the run. The observer may be null. `choice` is the port choice the
    // connect step reads (the application's, or the runner's own); without one the run chooses
    // the cradle itself, as the program does until System Configuration is accepted.
    CUpgradeRun(CRunHost& host, CRunObserver* observer, SPortChoice* choice = nullptr);
    CUpgradeRun(const CUpgradeRun&) = delete;
    CUpgradeRun& operator=(const CUpgradeRun&) = delete;
    // Stops a run still going, waits for its thread and closes the port.
    ~CUpgradeRun();

    // Reads the kit's firmware file into the block table, before the run starts (the caller's
    // thread). A file that cannot be used ends the run here with its message.
    void LoadDefaultFirmware();
    // Starts the worker thread, which runs the chain from ConnectPager on. Does nothing once the
    // run has ended or started; a thread the system refuses ends the run with its message.
    void StartUpgradeThread();
    // Tells the run to stop at its next exchange without waiting for it (any thread, also while a
    // question is open: the question is answered Cancel). Nothing more is sent, the port closes
    // and the run ends as stopped.
    void RequestAbort();
    // Waits for the worker thread, if one was started, and closes the port. Not on the worker.
    void Join();
    // RequestAbort, then Join: the program is closing.
    void AbortForShutdown();

    // True while the run is between its first erase and its last write: stopping it then may
    // leave the pager unusable.
    bool IsWritingPager() const { return m_bWritingPager.load(); }
    // True once the run has ended through EndUpgradeRun.
    bool RunEnded() const { return m_bRunEnded.load(); }
    // True once a worker thread was started (it may have ended since).
    bool ThreadStarted() const { return m_bThreadStarted.load(); }
    // Hands every burst the run's link receives to `tap` (the runner's log). Only before the run
    // starts or after it has been joined: the channel's watch thread reads it unguarded.
    void SetReceiveTap(CSerialChannel::ReceiveTap tap, void* context) {
        m_serial.SetReceiveTap(tap, context);
    }
    bool PortOpen() const { return m_serial.m_bOpen.load() == 1; }
    RunResult Result() const { return m_runResult.load(); }
    // The kit's versions as shown ("R01.08").
    const std::string& FirmwareVersionText() const { return m_strFwVersion; }
    const std::string& CodeplugVersionText() const { return m_strCpVersion; }

private:
    // The channel's own messages ("Unable to connect to device.", "buff full"): shown as the
    // run's, through its host; the watch thread's reports never wait.
    class CChannelBoxes final : public platform::MessageBoxes {
    public:
        explicit CChannelBoxes(CUpgradeRun& run) : m_run(run) {}
        int Show(const platform::MessageBoxRequest& request) override;

    private:
        CUpgradeRun& m_run;
    };

    static int UpgradeThreadProc(CUpgradeRun* run);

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

    void SetStatus(const char* text);
    void SetProgress(const std::string& caption, int pos);
    void SetProgressPercent(int percent); // "%2d%%" caption, then the position
    void ShowProgress(bool show);
    int Message(const std::string& text, const char* caption, unsigned flags);
    void ClosePort();
    // Closes the port, shows the message and ends the run.
    void Fail(const char* text, const char* caption = nullptr);
    // Ends a run that stops without a message of its own (the technician cancelled, the port
    // could not be opened, the program is closing).
    void EndQuietly();
    // True when the exchange got its answer. Otherwise ends the run as most steps do: a time-out
    // or a refusal with its message (the refusal with its status line, when it has one), a run
    // without answers or a closing program quietly.
    bool Answered(ExchangeResult result, const char* timeOutText, const char* refusedText,
                  const char* refusedStatus = nullptr);
    int AskPreserveCodeplug();

    // The exchange shapes, written once and used by the steps.
    ExchangeResult Exchange(std::string_view command, const ExchangeShape& shape, std::uint8_t expected);
    // Ok when the last of the cycles was acknowledged, Refused when it was not.
    ExchangeResult EraseCycles(std::string_view command, const EraseShape& shape);
    // Sends table lines [first, end) as application (boot = false) or boot block writes.
    ExchangeResult BlockPass(int first, int end, bool boot, const BlockPassShape& shape);
    bool HasUsableImage() const;

    // --- members, in the order the run knows them ---
    CRunHost& m_host;
    CRunObserver* const m_pObserver;
    SPortChoice m_automaticChoice; // the choice of a run handed none
    SPortChoice& m_choice;
    std::string m_strFwVersion;
    std::string m_strCpVersion;
    std::string m_strHexText;
    CPagerLink m_link;                   // before the channel that feeds it
    CChannelBoxes m_channelBoxes{*this}; // and the boxes it shows its messages in
    CSerialChannel m_serial{m_link, m_channelBoxes};
    platform::Thread m_pWorkerThread;
    std::uint8_t m_abyCodeplug[images::kCodeplugSize] = {};
    std::uint8_t m_abyPagerCodeplug[images::kCodeplugSize] = {};
    std::string m_strBlockText;
    std::string m_strBlockSum;
    std::string m_strModelCode;
    int m_bWriteDefaultCodeplug = 0;
    int m_bFirmwareSkipped = 0;
    CCommFile m_hexImage;

    std::string m_strLastCaption; // what the run last told the progress bar (worker thread)
    int m_nLastPos = -1;
    std::string m_strHexPath;
    std::string m_strHexFault; // why the firmware file cannot be used; empty when it can
    std::atomic<int> m_bRunEnded{0};
    std::atomic<RunResult> m_runResult{RunResult::Failed};
    bool m_bCloseFailed = false; // CloseCodeplugUnchanged showed an error
    std::atomic<int> m_bAbort{0};
    std::atomic<int> m_bWritingPager{0};
    std::atomic<bool> m_bThreadStarted{false};
};
