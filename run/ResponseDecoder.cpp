/*
 * Decodes the pager's response frames byte by byte on the receive-watch thread, keeping the
 * partial frame, its counts, the answer and the status in process-wide globals.
 * InstallResponseDecoder hands DecodeResponseByte to SetResponseDecoder, and ResetDecoderState
 * clears all of it, only while no watch thread runs. Each byte advances the state, completes a
 * frame or sends the decoder back to idle. Publish runs only after a matching checksum and an end
 * byte of 0x03, and fills g_abyAnswer before g_byStatus.
 */
#include "run/ResponseDecoder.h"

#include "serial/ReceiveState.h"

#include <algorithm>

std::uint8_t g_abyFrame[FRAME_SIZE] = {};
std::uint8_t g_byFrameLen = 0;
std::uint8_t g_byDataLen = 0;
std::uint8_t g_byDataCount = 0;
std::atomic<std::uint8_t> g_abyAnswer[ANSWER_SIZE] = {};
std::atomic<std::uint8_t> g_byStatus{STATUS_NONE};

namespace {

constexpr std::uint8_t kStart = 0x02;
constexpr std::uint8_t kResponseMarker = 0x80;
constexpr std::uint8_t kEnd = 0x03;

constexpr std::uint8_t kCodeBlockData = 0x03;
constexpr std::uint8_t kCodeAck = 0x06;
constexpr std::uint8_t kCodeRefusal = 0x15;
constexpr std::uint8_t kDataCodes[] = {0x71, 0x75, 0x77, 0x79, 0x7B, 0x7D, 0x93, 0xA3};

// Decoder states, the values of g_byDecoderState.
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
// Worst case 3 + 2 + 2 + 80 + 1 = 88 stored bytes plus the end byte at index 88, far below 256,
// which also keeps g_byFrameLen from wrapping.
static_assert(kLongestFrame < FRAME_SIZE, "every accepted frame and its end byte fit the frame buffer");

bool IsDataCode(std::uint8_t code) {
    return std::find(std::begin(kDataCodes), std::end(kDataCodes), code) != std::end(kDataCodes);
}

void Store(std::uint8_t b) {
    g_abyFrame[g_byFrameLen++] = b;
}

void Restart() {
    g_byDecoderState = kIdle;
    g_byFrameLen = 0;
}

void Publish() {
    const std::uint8_t code = g_abyFrame[2];
    if (code == kCodeBlockData || IsDataCode(code)) {
        if (g_byDataLen > 0) {
            // Copies from the byte after the code: address, length and data for block data, or
            // length, data, checksum and end otherwise; 80 data bytes make 84, the whole answer
            // area. A zero length copies nothing yet still reports data.
            const std::size_t count = std::size_t{g_byDataLen} + 4;
            for (std::size_t i = 0; i < count; ++i)
                g_abyAnswer[i].store(g_abyFrame[3 + i], std::memory_order_relaxed);
        }
        g_byStatus.store(STATUS_DATA); // after the answer: whoever sees the status sees the answer
    } else if (code == kCodeAck) {
        // A refusal frame decodes fully but publishes nothing; g_byStatus keeps its value.
        g_byStatus.store(STATUS_ACK);
    }
}

} // namespace

void DecodeResponseByte() {
    const std::uint8_t b = g_rxBuffer[g_nRxReadPos++];
    switch (g_byDecoderState) {
    case kIdle:
        if (b == kStart) {
            g_byFrameLen = 0;
            Store(b);
            g_byDecoderState = kWantMarker;
        } else {
            Restart();
        }
        break;
    case kWantMarker:
        if (b == kResponseMarker) {
            Store(b);
            g_byDecoderState = kWantCode;
        } else {
            Restart();
        }
        break;
    case kWantCode:
        if (b == kCodeBlockData) {
            Store(b);
            g_byDecoderState = kWantAddressHigh;
        } else if (b == kCodeAck || b == kCodeRefusal) {
            Store(b);
            // No body: the checksum byte comes next and covers marker and code, so 02 80 15 95 03
            // is a whole refusal, since 0x80 + 0x15 = 0x95.
            g_byDataLen = 0;
            g_byDataCount = 0;
            g_byDecoderState = kWantChecksum;
        } else if (IsDataCode(b)) {
            Store(b);
            g_byDecoderState = kWantLengthHigh;
        } else {
            Restart();
        }
        break;
    case kWantAddressHigh:
        Store(b);
        g_byDecoderState = kWantAddressLow;
        break;
    case kWantAddressLow:
        Store(b);
        g_byDecoderState = kWantLengthHigh;
        break;
    case kWantLengthHigh:
        Store(b);
        g_byDecoderState = kWantLengthLow;
        break;
    case kWantLengthLow:
        Store(b);
        // A body longer than the answer area (the high byte set counts as longer) is never taken.
        if (g_abyFrame[g_byFrameLen - 2] != 0 || b > MAX_ANSWER_DATA) {
            g_byDataLen = 0;
            Restart();
            break;
        }
        g_byDataLen = b;
        // A frame cut off by the end of an earlier burst must not shorten this one.
        g_byDataCount = 0;
        g_byDecoderState = kWantData;
        break;
    case kWantData:
        Store(b);
        if (++g_byDataCount >= g_byDataLen) {
            g_byDataCount = 0;
            g_byDecoderState = kWantChecksum;
        }
        break;
    case kWantChecksum: {
        Store(b);
        std::uint8_t sum = 0;
        // Index 1 through the byte before the checksum, added with 8-bit wraparound; the start
        // byte stays out of the sum.
        for (std::size_t i = 1; i + 1 < g_byFrameLen; ++i)
            sum = static_cast<std::uint8_t>(sum + g_abyFrame[i]);
        if (sum == b) {
            g_byDecoderState = kWantEnd;
        } else {
            Restart();
            g_byDataLen = 0;
        }
        break;
    }
    case kWantEnd:
        // Stored past g_byFrameLen, which is not advanced; any end byte other than 0x03 throws the
        // frame away, and the decoder is idle afterwards either way.
        g_abyFrame[g_byFrameLen] = b;
        if (b == kEnd)
            Publish();
        Restart();
        break;
    default:
        Restart();
        break;
    }
}

void InstallResponseDecoder() {
    SetResponseDecoder(&DecodeResponseByte);
}

// Zeroing both receive positions drops any bytes not yet decoded.
void ResetDecoderState() {
    Restart();
    g_byDataLen = 0;
    g_byDataCount = 0;
    g_nRxReadPos = 0;
    g_nRxWritePos = 0;
    for (auto& byte : g_abyAnswer)
        byte.store(0, std::memory_order_relaxed);
    g_byStatus.store(STATUS_NONE);
}
