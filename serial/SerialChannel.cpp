#include "serial/SerialChannel.h"

#include "platform/Clock.h"
#include "platform/Event.h"
#include "platform/MessageBox.h"

#include <algorithm>

namespace {

const char* const kUnableToConnectText = "Unable to connect to device. ";
const char* const kThreadErrorText = "Error while creating ThreadWatchComm, ";
const char* const kBufferFullText = "buff full";
const char* const kWatchThreadName = "ThreadWatchComm";

// Write time-out per byte: this many divided by the baud rate, in ms (2 ms at 57600, none above
// 115200).
constexpr std::uint32_t kWriteTimeoutBaud = 115200;

// How long a burst that has left the decoder inside a frame waits for the frame's rest.
//
// The bridge sends what it has received in one USB transfer once its receive time-out passes
// without a new character (well under 1.5 ms at this speed), and the host fetches it in the next
// 1 ms USB frame: an answer the pager sends without pause arrives whole. An answer that arrives in
// pieces comes from a pager pausing inside it (busy firmware pauses of 4 ms and more are seen),
// and each piece then reaches the watch thread up to 1.5 ms (time-out) + 1 ms (frame) + the
// host's scheduling delay later. That delay is a fraction of a millisecond on an idle machine,
// 5 ms and more on a loaded one, and some tens of milliseconds on one whose cores are all busy
// compiling (seen on the build machines). The wait costs nothing while answers are whole: a burst
// between frames ends on the first empty read, and no new answer can start during the wait, since
// the run sends its next request only after the response event. Only a frame that never ends
// pays it, once, against the step's 2 s answer time-out: so it is generous.
constexpr std::uint32_t kInFrameGapMs = 100;
// At speeds far below the link's, three character times can be longer still.
constexpr std::uint32_t kGapCharacters = 3;

std::uint32_t GapMs(std::uint32_t baud, std::uint8_t byteSize, std::uint8_t stopBits, std::uint8_t parity) {
    const std::uint32_t bits = 1u + byteSize + (parity != platform::NOPARITY ? 1u : 0u) +
                               (stopBits == platform::TWOSTOPBITS ? 2u : 1u);
    const std::uint64_t bitMs = std::uint64_t{kGapCharacters} * bits * 1000u;
    const std::uint64_t gap = (bitMs + baud - 1) / baud;
    return static_cast<std::uint32_t>(std::max<std::uint64_t>(gap, kInFrameGapMs));
}

} // namespace

CSerialChannel::CSerialChannel(CReceiveState& link, platform::MessageBoxes& boxes)
    : m_link(link), m_boxes(boxes) {}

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
                // DTR and RTS are raised even though the last owner's B0 or HUPCL dropped them.
                if (baud == 0 || !m_port.ApplyLineSettings({baud, byteSize, stopBits, parity}) ||
                    !m_port.RaiseModemLines()) {
                    m_port.Close();
                    return 0;
                }
                // Bytes that came in at the old speed are not the pager's.
                m_port.Purge();
                m_bLinkGone.store(false);
                m_bBuffFullReported = false;
                m_nLostReads.store(0);
                m_nWriteMsPerByte = kWriteTimeoutBaud / baud;
                m_nGapMs = GapMs(baud, byteSize, stopBits, parity);
            }
        }
        if (opened == platform::PortOpen::Opened) {
            m_bOpen.store(1);
            m_link.m_bCommRunning.store(1);
            if (m_watchThread.Start(kWatchThreadName, [this] { return ThreadWatchComm(this); }))
                return 1;
            CloseLocked();
        }
    }
    // Without its watch thread the run would wait for answers that nobody reads.
    if (opened == platform::PortOpen::Opened) {
        m_boxes.ShowMessageBox(kThreadErrorText + m_strPortPath, {},
                               platform::MB_OK | platform::MB_ICONERROR);
        return 0;
    }
    // Outside the lock: the box waits for the user, and a shutdown may want to close meanwhile.
    if (opened == platform::PortOpen::Unavailable)
        m_boxes.ShowMessageBox(kUnableToConnectText, {}, platform::MB_OK);
    return 0;
}

void CSerialChannel::Close() {
    std::lock_guard life(m_lifeMutex);
    CloseLocked();
}

void CSerialChannel::CloseLocked() {
    m_bOpen.store(0);
    m_link.m_bCommRunning.store(0);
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
    const std::uint32_t written = m_port.Write(buffer, count, timeoutMs);
    if (m_port.Gone())
        MarkLinkGone();
    return written;
}

void CSerialChannel::MarkLinkGone() {
    if (m_bLinkGone.exchange(true))
        return;
    // No answer can come any more: the waiting step is released at once, its wait failing as
    // after a time-out, instead of waiting its full time for a port that is gone. The run
    // replaces the event when it connects again.
    m_link.m_hResponseEvent.Close();
}

std::uint32_t CSerialChannel::Read(std::uint8_t* buffer, std::uint32_t maximum) {
    if (m_port.QueuedBytes() <= 0)
        return 0;
    return m_port.Read(buffer, maximum);
}

int CSerialChannel::ThreadWatchComm(CSerialChannel* channel) {
    platform::SerialPort& port = channel->m_port;
    if (port.WaitForInput(0) == platform::PortWait::Failed) {
        channel->m_boxes.ReportMessage(kThreadErrorText + channel->m_strPortPath, {}, platform::MB_OK);
        return 0;
    }
    std::uint8_t chunk[MAX_READ];
    while (channel->m_link.m_bCommRunning.load() != 0) {
        const platform::PortWait wait = port.WaitForInput(platform::INFINITE);
        if (wait == platform::PortWait::Input) {
            channel->ReceiveBurst(chunk);
        } else {
            // Woken by Close, or the device is gone: a hung-up port would report "ready" for ever,
            // so the thread takes what is left and ends instead of waiting again.
            if (wait == platform::PortWait::HangUp) {
                if (port.QueuedBytes() > 0)
                    channel->ReceiveBurst(chunk);
                channel->MarkLinkGone();
            }
            break;
        }
        platform::Clock::Sleep(0);
    }
    return 1;
}

void CSerialChannel::ReceiveBurst(std::uint8_t (&chunk)[MAX_READ]) {
    m_link.m_byDecoderState = 0;
    for (;;) {
        const std::uint32_t count = Read(chunk, MAX_READ);
        m_link.m_nRxReadPos = 0;
        if (static_cast<std::int32_t>(count) < CReceiveRing::SIZE - m_rxRing.GetCount()) {
            TakeChunk(chunk, count);
        } else {
            // This read's bytes are lost. A pager that floods the line fills the ring read after
            // read: the technician is told once per open, and the count tells the rest.
            m_nLostReads.fetch_add(1);
            if (!m_bBuffFullReported) {
                m_bBuffFullReported = true;
                m_boxes.ReportMessage(kBufferFullText, {}, platform::MB_OK);
            }
        }
        if (count != 0)
            continue;
        if (m_link.m_byDecoderState == 0)
            break; // between frames: nothing more is owed
        const platform::PortWait wait =
            m_port.WaitForInput(m_nGapMs, true); // the line's timing: never sped up
        if (wait == platform::PortWait::Input)
            continue;
        if (wait == platform::PortWait::HangUp && m_port.QueuedBytes() > 0)
            continue;
        break;
    }
    m_link.m_hResponseEvent.Set();
    // Whoever records the traffic gets the burst only once the waiting step has been released,
    // so a slow recorder never delays an answer.
    if (m_pfnReceiveTap != nullptr && m_rxRing.GetCount() != 0)
        m_pfnReceiveTap(m_rxRing.Data(), static_cast<std::size_t>(m_rxRing.GetCount()), m_pReceiveTapContext);
    m_rxRing.Clear();
}

void CSerialChannel::TakeChunk(const std::uint8_t* chunk, std::uint32_t count) {
    m_link.m_nRxWritePos = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        m_rxRing.Push(chunk[i]);
        m_link.m_rxBuffer[m_link.m_nRxWritePos++] = chunk[i];
        while (m_link.m_nRxReadPos != m_link.m_nRxWritePos)
            m_link.DecodeResponseByte();
    }
}
