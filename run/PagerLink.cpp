/*
 * Decodes the pager's response frames one byte at a time as a state machine, keeping the frame in
 * m_abyFrame until it is complete. A frame is start 0x02, marker 0x80 and a code; block data
 * (0x03) adds a two-byte address, every data code a two-byte length and the body, and all frames
 * close with an 8-bit checksum and 0x03. Only a frame whose checksum and end byte both match
 * reaches Publish, which writes the answer area before the status. An unexpected byte returns the
 * decoder to idle, and that byte is not tried again as a start byte.
 */
#include "run/PagerLink.h"

#include <algorithm>
#include <memory>

namespace {

constexpr std::uint8_t kStart = 0x02;
constexpr std::uint8_t kResponseMarker = 0x80;
constexpr std::uint8_t kEnd = 0x03;

constexpr std::uint8_t kCodeBlockData = 0x03;
constexpr std::uint8_t kCodeAck = 0x06;
constexpr std::uint8_t kCodeRefusal = 0x15;
constexpr std::uint8_t kDataCodes[] = {0x71, 0x75, 0x77, 0x79, 0x7B, 0x7D, 0x93, 0xA3};

// Decoder states, the values of m_byDecoderState.
enum : std::uint8_t {
    kIdle = 0,
    kWantMarker = 1,
    kWantCode = 2,
    kWantAddressHigh = 3,
    kWantAddressLow = 4,
    kWantLengthHigh = 5,
    kWantLengthLow = 6,
    kWantData = 7,
    kWantChecksum = 8,
    kWantEnd = 9,
};

// Start, marker, code, address, length, the longest body, checksum; the end byte goes after them.
constexpr std::size_t kLongestFrame = 3 + 2 + 2 + MAX_ANSWER_DATA + 1;
// Worked: 3 + 2 + 2 + 80 + 1 = 88 stored bytes, with the end byte written at index 88, so no write
// leaves the 256-byte buffer and the 8-bit frame length never wraps.
static_assert(kLongestFrame < FRAME_SIZE, "every accepted frame and its end byte fit the frame buffer");

bool IsDataCode(std::uint8_t code) {
    return std::find(std::begin(kDataCodes), std::end(kDataCodes), code) != std::end(kDataCodes);
}

} // namespace

void CPagerLink::Store(std::uint8_t b) {
    m_abyFrame[m_byFrameLen++] = b;
}

void CPagerLink::Restart() {
    m_byDecoderState = kIdle;
    m_byFrameLen = 0;
}

void CPagerLink::Publish() {
    const std::uint8_t code = m_abyFrame[2];
    if (code == kCodeBlockData || IsDataCode(code)) {
        if (m_byDataLen > 0) {
            // The four extra bytes are address and length for block data, or length, checksum and
            // end for the other data answers; at the largest length, 80 + 4 = 84 fills the answer
            // area exactly. A length of 0 copies nothing, so the previous answer stays while the
            // status still says data.
            const std::size_t count = std::size_t{m_byDataLen} + 4;
            for (std::size_t i = 0; i < count; ++i)
                m_abyAnswer[i].store(m_abyFrame[3 + i], std::memory_order_relaxed);
        }
        m_byStatus.store(STATUS_DATA); // after the answer: whoever sees the status sees the answer
    } else if (code == kCodeAck) {
        // A refusal passes every check but sets no status here, so the status keeps whatever it
        // held.
        m_byStatus.store(STATUS_ACK);
    }
}

void CPagerLink::DecodeResponseByte() {
    const std::uint8_t b = m_rxBuffer[m_nRxReadPos++];
    switch (m_byDecoderState) {
    case kIdle:
        if (b == kStart) {
            m_byFrameLen = 0;
            Store(b);
            m_byDecoderState = kWantMarker;
        } else {
            Restart();
        }
        break;
    case kWantMarker:
        if (b == kResponseMarker) {
            Store(b);
            m_byDecoderState = kWantCode;
        } else {
            Restart();
        }
        break;
    case kWantCode:
        if (b == kCodeBlockData) {
            Store(b);
            m_byDecoderState = kWantAddressHigh;
        } else if (b == kCodeAck || b == kCodeRefusal) {
            Store(b);
            // Acknowledgement and refusal carry no body and go straight to the checksum, which
            // then covers marker and code only: 02 80 06 86 03 is a whole acknowledgement, since
            // 0x80 + 0x06 = 0x86.
            m_byDataLen = 0;
            m_byDataCount = 0;
            m_byDecoderState = kWantChecksum;
        } else if (IsDataCode(b)) {
            Store(b);
            m_byDecoderState = kWantLengthHigh;
        } else {
            Restart();
        }
        break;
    case kWantAddressHigh:
        Store(b);
        m_byDecoderState = kWantAddressLow;
        break;
    case kWantAddressLow:
        Store(b);
        m_byDecoderState = kWantLengthHigh;
        break;
    case kWantLengthHigh:
        Store(b);
        m_byDecoderState = kWantLengthLow;
        break;
    case kWantLengthLow:
        Store(b);
        // A body longer than the answer area (the high byte set counts as longer) is never taken.
        if (m_abyFrame[m_byFrameLen - 2] != 0 || b > MAX_ANSWER_DATA) {
            m_byDataLen = 0;
            Restart();
            break;
        }
        m_byDataLen = b;
        // A frame cut off by the end of an earlier burst must not shorten this one.
        m_byDataCount = 0;
        m_byDecoderState = kWantData;
        break;
    case kWantData:
        Store(b);
        if (++m_byDataCount >= m_byDataLen) {
            m_byDataCount = 0;
            m_byDecoderState = kWantChecksum;
        }
        break;
    case kWantChecksum: {
        Store(b);
        std::uint8_t sum = 0;
        // Adds index 1 up to the byte before the checksum just stored, wrapping at 8 bits; the
        // start byte is never counted.
        for (std::size_t i = 1; i + 1 < m_byFrameLen; ++i)
            sum = static_cast<std::uint8_t>(sum + m_abyFrame[i]);
        if (sum == b) {
            m_byDecoderState = kWantEnd;
        } else {
            Restart();
            m_byDataLen = 0;
        }
        break;
    }
    case kWantEnd:
        // Written past the counted length without advancing it; whether or not it is 0x03 the
        // decoder ends idle, so a wrong end byte drops the whole frame.
        m_abyFrame[m_byFrameLen] = b;
        if (b == kEnd)
            Publish();
        Restart();
        break;
    default:
        Restart();
        break;
    }
}

void CPagerLink::ResetDecoderState() {
    Restart();
    m_byDataLen = 0;
    m_byDataCount = 0;
    m_nRxReadPos = 0;
    m_nRxWritePos = 0;
    for (auto& byte : m_abyAnswer)
        byte.store(0, std::memory_order_relaxed);
    m_byStatus.store(STATUS_NONE);
}

void CPagerLink::CreateResponseEvent() {
    m_hResponseEvent.Replace(std::make_shared<platform::Event>(platform::Event::Reset::Auto, false));
}
