/*
 * Implements the pager side of the frame format: the number of parameter bytes for each known
 * command, the checksum, and the answer frames built on BuildResponse. It also turns bytes and
 * versions into text for transcripts. Every answer is STX, the response marker, a code, a body, a
 * checksum and ETX.
 */
#include "tools/pager-sim/Frames.h"

#include "images/HexDigits.h"

#include <algorithm>

namespace pagersim {

// -1 covers both an unknown group and an unknown command within a known group.
int ParameterCount(std::uint8_t group, std::uint8_t command) {
    if (group == kGroupFirmware) {
        switch (command) {
        case kCmdBeginUpdate:
        case kCmdEndUpdate:
        case kCmdEraseFirmware:
        case kCmdEraseBoot:
        case kCmdSwapBoot:
        case kCmdFirmwareVersion:
            return 0;
        case kCmdWriteBlock:
            return static_cast<int>(kFirmwareBlockParams);
        default:
            return -1;
        }
    }
    if (group == kGroupCodeplug) {
        switch (command) {
        case kCmdCodeplugOpenWrite:
        case kCmdCodeplugClose:
        case kCmdCodeplugOpenRead:
        case kCmdFinal:
        case kCmdCodeplugVersion:
            return 0;
        case kCmdCodeplugReadBlock:
            return static_cast<int>(kCodeplugReadParams);
        case kCmdCodeplugWriteBlock:
            return static_cast<int>(kCodeplugWriteParams);
        default:
            return -1;
        }
    }
    return -1;
}

std::uint8_t SumByte(const std::uint8_t* data, std::size_t size) {
    unsigned sum = 0;
    for (std::size_t i = 0; i < size; ++i)
        sum += data[i];
    return static_cast<std::uint8_t>(sum & 0xFF);
}

std::vector<std::uint8_t> BuildResponse(std::uint8_t code, const std::vector<std::uint8_t>& body) {
    // Five fixed bytes surround the body. The checksum covers the marker, the code and the body,
    // which is size - 3 bytes from index 1. An ack with no body is 02 80 06 86 03, since 0x80 +
    // 0x06 = 0x86.
    std::vector<std::uint8_t> frame(body.size() + 5);
    frame[0] = kStx;
    frame[1] = kResponseMarker;
    frame[2] = code;
    std::copy(body.begin(), body.end(), frame.begin() + 3);
    frame[frame.size() - 2] = SumByte(frame.data() + 1, frame.size() - 3);
    frame[frame.size() - 1] = kEtx;
    return frame;
}

std::vector<std::uint8_t> AckFrame() {
    return BuildResponse(kAnswerAck);
}

std::vector<std::uint8_t> RefusalFrame() {
    return BuildResponse(kAnswerRefusal);
}

std::vector<std::uint8_t> VersionAnswer(std::uint8_t code, const Version& version) {
    // The body is 00 05 followed by the five version bytes, so the whole frame is 12 bytes.
    std::vector<std::uint8_t> body{0x00, 0x05};
    body.insert(body.end(), version.begin(), version.end());
    return BuildResponse(code, body);
}

// `data` must hold kCodeplugBlockSize (64) readable bytes. The address goes out high byte first
// and the length as 00 40, giving a 68-byte body.
std::vector<std::uint8_t> BlockDataAnswer(std::uint16_t address, const std::uint8_t* data) {
    std::vector<std::uint8_t> body{static_cast<std::uint8_t>(address >> 8),
                                   static_cast<std::uint8_t>(address & 0xFF), 0x00,
                                   static_cast<std::uint8_t>(kCodeplugBlockSize)};
    body.insert(body.end(), data, data + kCodeplugBlockSize);
    return BuildResponse(kAnswerBlockData, body);
}

std::string HexBytes(const std::vector<std::uint8_t>& bytes) {
    return images::HexBytesText(bytes, " ");
}

std::optional<std::vector<std::uint8_t>> ParseHexBytes(std::string_view text) {
    std::string digits(text);
    // Only spaces are removed here; HexBytesOf then decides whether the remaining digits are
    // valid.
    std::erase(digits, ' ');
    return images::HexBytesOf(digits);
}

std::string VersionText(const Version& version) {
    bool printable = true;
    for (std::uint8_t byte : version)
        printable = printable && byte >= 0x20 && byte < 0x7F;
    if (printable)
        return std::string(version.begin(), version.end());
    return HexBytes(std::vector<std::uint8_t>(version.begin(), version.end()));
}

} // namespace pagersim
