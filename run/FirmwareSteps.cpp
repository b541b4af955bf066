// The first and last firmware steps: finding and opening the cradle, the version check that
// decides what the run does, and the end of the firmware update that hands over to the codeplug.
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "run/PagerCommands.h"
#include "run/PagerLink.h"
#include "run/PagerVersion.h"
#include "run/RunMessages.h"
#include "run/UpgradeRun.h"
#include "serial/DevicePath.h"
#include "serial/SerialDiscovery.h"

using platform::Clock;

namespace {

// Line settings handed to m_serial.Open in ConnectPager: 57600 baud, eight data bits, two stop
// bits and parity code 0.
constexpr std::uint32_t kBaudRate = 57600;
constexpr std::uint8_t kByteSize = 8;
constexpr std::uint8_t kTwoStopBits = 2;
constexpr std::uint8_t kNoParity = 0;
// Pause in EndFirmwareUpdate between the acknowledged end of the update and the codeplug read.
constexpr std::uint32_t kBeforeCodeplugMs = 3000;

// What the version comparison decided.
struct VersionDecision {
    // skipFirmware: the kit's firmware is not written. ask: the technician is asked whether to
    // keep the codeplug; when false, the default codeplug is written without asking.
    bool skipFirmware;
    bool ask;
};

// Compares the kit's firmware version K with the pager's P, position by position.
VersionDecision DecideByVersion(const std::uint8_t* K, const std::uint8_t* P) {
    // A different first byte ends the comparison at once: the firmware is written and the
    // technician is asked.
    if (K[0] != P[0])
        return {false, true};
    // Bytes 1 to 3 decide in order. K = {1,2,3,…} and P = {1,2,4,…} gives {true, true} at i = 2. K
    // = {1,3,…} and P = {1,2,…} gives {false, false} at i = 1. A kit greater only at i = 3 gives
    // {false, true}.
    for (int i = 1; i < 4; ++i) {
        if (K[i] < P[i])
            return {true, true};
        if (K[i] > P[i])
            return {false, i == 3}; // an older major or minor version gets the default codeplug
    }
    // Byte 4 counts only when bytes 0 to 3 are all equal; equal versions fall through to {false,
    // true}, so the same firmware is written again.
    if (K[4] < P[4])
        return {true, true};
    return {false, true};
}

} // namespace

// The response event is made before anything is sent, because every later exchange waits on it.
void CUpgradeRun::ConnectPager() {
    m_link.CreateResponseEvent();
    CSerInfoArray ports;
    if (const platform::Result found = DiscoverSerialPortsNoThrow(ports, &m_choice); !found) {
        ClosePort();
        Message(found.Reason(), runtext::kCaption, platform::MB_ICONERROR);
        EndUpgradeRun();
        return;
    }
    // Ports were listed, but no cradle was accepted among them.
    if (!ports.CradleAccepted()) {
        ClosePort();
        Message(runtext::kCommError1, runtext::kCaption, platform::MB_ICONERROR);
        EndUpgradeRun();
        return;
    }

    std::string portName;
    // A port chosen in the settings is used as it stands. A single found port is taken without
    // asking. Otherwise the host asks.
    if (m_choice.m_bAutoSelectPort == 0) {
        portName = m_choice.m_strChosenPort.Get();
    } else if (ports.size() == 1) {
        portName = ports[0].portName;
    } else {
        // An abort skips the question. Any index outside the list, such as -1, ends the run
        // without a message.
        const int index = m_bAbort ? -1 : m_host.ChooseCradle(ports);
        if (index < 0 || index >= static_cast<int>(ports.size())) {
            EndQuietly();
            return;
        }
        portName = ports[index].portName;
    }

    // A port that will not open ends the run here; the observer is told which port it was.
    if (!m_serial.Open(DevicePathForPort(portName), kBaudRate, kByteSize, kTwoStopBits, kNoParity)) {
        // The channel has told the technician why; the run failed all the same.
        if (m_pObserver)
            m_pObserver->OnPortNotOpened(portName);
        EndUpgradeRun();
        return;
    }
    if (m_pObserver)
        m_pObserver->OnPortOpened(portName);
    SetStatus(runtext::kStatusReady);
    ReadFirmwareVersion();
}

void CUpgradeRun::ReadFirmwareVersion() {
    m_bFirmwareSkipped = 0;
    SetStatus(runtext::kStatusReadFw);

    // Not cleared first: the version read starts from whatever status the pager left.
    std::uint8_t version[5] = {0, 0, 0, 0, 0}; // five failed waits compare as an erased version
    // Ok takes answer bytes 2 to 6 as the version. Refused means the pager answered, but never
    // with data. NoAnswer leaves the version at zeros and the run goes on.
    switch (Exchange(pagercmd::kReadFwVersion, shape::kReadFwVersion, STATUS_DATA)) {
    case ExchangeResult::Ok:
        for (int i = 0; i < 5; ++i)
            version[i] = m_link.Answer(2 + i);
        break;
    case ExchangeResult::Refused:
        ClosePort();
        Message(runtext::kSelfProgramWarning, runtext::kCaption, platform::MB_ICONEXCLAMATION);
        EndUpgradeRun();
        return;
    case ExchangeResult::TimedOut:
        ClosePort();
        SetStatus(runtext::kStatusTimeOut);
        Message(runtext::kReadError5, runtext::kCaption, platform::MB_ICONERROR);
        EndUpgradeRun();
        return;
    case ExchangeResult::Aborted:
        EndQuietly();
        return;
    case ExchangeResult::NoAnswer:
        break;
    }

    // One 0xFF byte turns the whole version into zeros, the same as a version that never came.
    for (std::uint8_t byte : version) {
        if (byte == 0xFF) {
            std::fill(std::begin(version), std::end(version), 0);
            break;
        }
    }

    if (m_pObserver)
        m_pObserver->OnFirmwareVersion(std::to_array(version));
    const VersionDecision decision = DecideByVersion(kKitFwVersion.data(), version);
    if (decision.skipFirmware) {
        m_bFirmwareSkipped = 1;
        SetStatus(runtext::kStatusReadCp);
        Message(std::string(runtext::kFwNewerWarning) + m_strFwVersion + runtext::kWarningEnd,
                runtext::kCaption, platform::MB_ICONEXCLAMATION);
    }
    // IDNO means the codeplug is not kept, so the default is written.
    if (decision.ask)
        m_bWriteDefaultCodeplug = AskPreserveCodeplug() == platform::IDNO ? 1 : 0;
    else
        m_bWriteDefaultCodeplug = 1;
    if (m_pObserver)
        m_pObserver->OnPathDecided(decision.skipFirmware, m_bWriteDefaultCodeplug == 1);

    // A skipped firmware goes straight to the end of the update; otherwise the whole write
    // sequence starts.
    if (decision.skipFirmware) {
        EndFirmwareUpdate();
        return;
    }
    m_bFirmwareSkipped = 0;
    BeginFirmwareUpdate();
}

void CUpgradeRun::EndFirmwareUpdate() {
    // Cleared first, so that an earlier status cannot pass for this command's acknowledge.
    m_link.SetStatus(STATUS_NONE);
    // Anything but an acknowledged end stops this step; both message texts go to Answered.
    if (!Answered(Exchange(pagercmd::kEndUpdate, shape::kEndUpdate, STATUS_ACK), runtext::kWriteError17,
                  runtext::kWriteError16))
        return;
    m_bWritingPager = 0;

    // The firmware-written notices appear only when the firmware was actually written this run.
    if (m_bFirmwareSkipped == 0) {
        if (m_pObserver)
            m_pObserver->OnFirmwareWritten();
        SetStatus(runtext::kStatusFwDone);
        SetProgress("100%", 100);
    }
    // With the default codeplug chosen, the run goes on in ReadPagerCodeplug and does not end
    // here.
    if (m_bWriteDefaultCodeplug == 1) {
        if (m_bFirmwareSkipped == 0)
            SetStatus(runtext::kStatusPleaseWait);
        Clock::Sleep(kBeforeCodeplugMs);
        SetStatus(runtext::kStatusLoadingCodeplug);
        ShowProgress(false);
        ReadPagerCodeplug();
        return;
    }

    if (m_bFirmwareSkipped == 0)
        Message(runtext::kSuccess, runtext::kNoteCaption, platform::MB_ICONINFORMATION);
    // A true result from CloseCodeplugUnchanged ends this step at once.
    if (CloseCodeplugUnchanged())
        return;
    // The run counts as succeeded only if no closing failed.
    if (!m_bCloseFailed)
        m_runResult = RunResult::Succeeded;
    ClosePort();
    EndUpgradeRun();
}
