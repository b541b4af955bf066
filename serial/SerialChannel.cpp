#include "serial/SerialChannel.h"

#include "platform/Clock.h"
#include "platform/Event.h"
#include "platform/MessageBox.h"
#include "serial/ReceiveState.h"

#include <algorithm>

namespace {

const char* const kUnableToConnectText = "Unable to connect to device. ";
const char* const kThreadErrorText = "Error while creating ThreadWatchComm, ";
const char* const kBufferFullText = "buff full";
const char* const kWatchThreadName = "ThreadWatchComm";

// Write time-out per byte: this many divided by the baud rate, in ms (2 ms at 57600, none above
// 115200).
constexpr std::uint32_t kWriteTimeoutBaud = 115200;

// A USB bridge hands received bytes over in packets about a millisecond apart, so a frame may come
// in several pieces. A burst that has left the decoder inside a frame therefore ends only after
// this many character times without a byte, and never sooner than the minimum.
constexpr std::uint32_t kGapCharacters = 3;
constexpr std::uint32_t kMinGapMs = 2;

std::uint32_t GapMs(std::uint32_t baud, std::uint8_t byteSize, std::uint8_t stopBits, std::uint8_t parity) {
    const std::uint32_t bits = 1u + byteSize + (parity != platform::NOPARITY ? 1u : 0u) +
                               (stopBits == platform::TWOSTOPBITS ? 2u : 1u);
    const std::uint64_t bitMs = std::uint64_t{kGapCharacters} * bits * 1000u;
    const std::uint64_t gap = (bitMs + baud - 1) / baud;
    return static_cast<std::uint32_t>(std::max<std::uint64_t>(gap, kMinGapMs));
}

} // namespace

CSerialChannel::CSerialChannel() {
    g_bCommRunning.store(0);
}

CSerialChannel::~CSerialChannel() {
    std::lock_guard life(m_lifeMutex);
    if (m_bOpen.load() != 0 || m_watchThread.Joinable() || m_port.IsOpen())
        CloseLocked();
}

int CSerialChannel::Open(std::string path, std::uint32_t baud, std::uint8_t byteSize, std::uint8_t stopBits,
                         std::uint8_t parity) {
    platform::PortOpen opened;
    {
        std::lock_guard life(m_lifeMutex);
        if (m_bOpen.load() != 0 || m_watchThread.Joinable() || m_port.IsOpen())
            CloseLocked();

        m_strPortPath = std::move(path);
        {
            std::lock_guard io(m_ioMutex);
            opened = m_port.Open(m_strPortPath);
            if (opened == platform::PortOpen::Opened) {
                m_port.Purge();
                if (baud == 0 || !m_port.ApplyLineSettings({baud, byteSize, stopBits, parity})) {
                    m_port.Close();
                    return 0;
                }
                m_nWriteMsPerByte = kWriteTimeoutBaud / baud;
                m_nGapMs = GapMs(baud, byteSize, stopBits, parity);
            }
        }
        if (opened == platform::PortOpen::Opened) {
            m_bOpen.store(1);
            g_bCommRunning.store(1);
            if (m_watchThread.Start(kWatchThreadName, [this] { return ThreadWatchComm(this); }))
                return 1;
            CloseLocked();
        }
    }
    // Without its watch thread the run would wait for answers that nobody reads.
    if (opened == platform::PortOpen::Opened) {
        platform::ShowMessageBox(kThreadErrorText + m_strPortPath, {},
                                 platform::MB_OK | platform::MB_ICONERROR);
        return 0;
    }
    // Outside the lock: the box waits for the user, and a shutdown may want to close meanwhile.
    if (opened == platform::PortOpen::Unavailable)
        platform::ShowMessageBox(kUnableToConnectText, {}, platform::MB_OK);
    return 0;
}

void CSerialChannel::Close() {
    std::lock_guard life(m_lifeMutex);
    CloseLocked();
}

void CSerialChannel::CloseLocked() {
    m_bOpen.store(0);
    g_bCommRunning.store(0);
    // Every wait of the watch thread also watches the wake signal, and it never waits for the
    // user, so the join below returns within one pass of its loop.
    m_port.Wake();
    m_watchThread.Join();
    std::lock_guard io(m_ioMutex);
    m_port.Purge();
    m_port.Close();
}

std::uint32_t CSerialChannel::Write(const std::uint8_t* buffer, std::uint32_t count) {
    if (m_bOpen.load() == 0)
        return 0;
    std::lock_guard io(m_ioMutex);
    std::uint32_t timeoutMs = 0;
    if (m_nWriteMsPerByte != 0) {
        const std::uint64_t total = std::uint64_t{count} * m_nWriteMsPerByte;
        timeoutMs = static_cast<std::uint32_t>(std::min<std::uint64_t>(total, platform::INFINITE - 1));
    }
    return m_port.Write(buffer, count, timeoutMs);
}

std::uint32_t CSerialChannel::Read(std::uint8_t* buffer, std::uint32_t maximum) {
    if (m_port.QueuedBytes() <= 0)
        return 0;
    return m_port.Read(buffer, maximum);
}

int CSerialChannel::ThreadWatchComm(CSerialChannel* channel) {
    platform::SerialPort& port = channel->m_port;
    if (port.WaitForInput(0) == platform::PortWait::Failed) {
        platform::ReportMessage(kThreadErrorText + channel->m_strPortPath, {}, platform::MB_OK);
        return 0;
    }
    std::uint8_t chunk[MAX_READ];
    while (g_bCommRunning.load() != 0) {
        const platform::PortWait wait = port.WaitForInput(platform::INFINITE);
        if (wait == platform::PortWait::Input) {
            channel->ReceiveBurst(chunk);
        } else {
            // Woken by Close, or the device is gone: a hung-up port would report "ready" for ever,
            // so the thread takes what is left and ends instead of waiting again.
            if (wait == platform::PortWait::HangUp && port.QueuedBytes() > 0)
                channel->ReceiveBurst(chunk);
            break;
        }
        platform::Clock::Sleep(0);
    }
    return 1;
}

void CSerialChannel::ReceiveBurst(std::uint8_t (&chunk)[MAX_READ]) {
    g_byDecoderState = 0;
    for (;;) {
        const std::uint32_t count = Read(chunk, MAX_READ);
        g_nRxReadPos = 0;
        if (static_cast<std::int32_t>(count) < CReceiveRing::SIZE - m_rxRing.GetCount())
            TakeChunk(chunk, count);
        else
            platform::ReportMessage(kBufferFullText, {}, platform::MB_OK); // this read's bytes are lost
        if (count != 0)
            continue;
        if (g_byDecoderState == 0)
            break; // between frames: nothing more is owed
        const platform::PortWait wait =
            m_port.WaitForInput(m_nGapMs, true); // the line's timing: never sped up
        if (wait == platform::PortWait::Input)
            continue;
        if (wait == platform::PortWait::HangUp && m_port.QueuedBytes() > 0)
            continue;
        break;
    }
    g_hResponseEvent.Set();
    // Whoever records the traffic gets the burst only once the waiting step has been released,
    // so a slow recorder never delays an answer.
    if (m_rxRing.GetCount() != 0)
        TapReceived(m_rxRing.Data(), static_cast<std::size_t>(m_rxRing.GetCount()));
    m_rxRing.Clear();
}

void CSerialChannel::TakeChunk(const std::uint8_t* chunk, std::uint32_t count) {
    const ResponseDecoder decode = GetResponseDecoder();
    g_nRxWritePos = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        m_rxRing.Push(chunk[i]);
        g_rxBuffer[g_nRxWritePos++] = chunk[i];
        while (g_nRxReadPos != g_nRxWritePos) {
            if (decode != nullptr)
                decode();
            else
                ++g_nRxReadPos; // no decoder installed: the byte is dropped
        }
    }
}
