#pragma once
// The wire frames between the upgrade tool and the pager, as the pager sees them: the request
// record that the parser produces, the command codes the pager knows, and the answer frames it
// sends. Built here from the link rules on purpose, independent of the tool's own protocol code,
// so that a mistake on the tool's side shows up as a mismatch instead of being mirrored.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pagersim {

// A version as the pager holds it: five raw bytes, normally characters such as "R0107".
using Version = std::array<std::uint8_t, 5>;

inline constexpr std::uint8_t kStx = 0x02;
inline constexpr std::uint8_t kEtx = 0x03;
inline constexpr std::uint8_t kResponseMarker = 0x80;

inline constexpr std::uint8_t kGroupFirmware = 0x75;
inline constexpr std::uint8_t kGroupCodeplug = 0x70;

// Firmware group commands.
inline constexpr std::uint8_t kCmdBeginUpdate = 0x60;
inline constexpr std::uint8_t kCmdEndUpdate = 0x61;
inline constexpr std::uint8_t kCmdWriteBlock = 0x62;
inline constexpr std::uint8_t kCmdEraseFirmware = 0x63;
inline constexpr std::uint8_t kCmdEraseBoot = 0x64;
inline constexpr std::uint8_t kCmdSwapBoot = 0x65;
inline constexpr std::uint8_t kCmdFirmwareVersion = 0x70;

// Codeplug group commands.
inline constexpr std::uint8_t kCmdCodeplugWriteBlock = 0x01;
inline constexpr std::uint8_t kCmdCodeplugReadBlock = 0x02;
inline constexpr std::uint8_t kCmdCodeplugOpenWrite = 0x20;
inline constexpr std::uint8_t kCmdCodeplugClose = 0x21;
inline constexpr std::uint8_t kCmdCodeplugOpenRead = 0x22;
inline constexpr std::uint8_t kCmdFinal = 0x72;
inline constexpr std::uint8_t kCmdCodeplugVersion = 0x7A;

// Answer codes.
inline constexpr std::uint8_t kAnswerAck = 0x06;
inline constexpr std::uint8_t kAnswerRefusal = 0x15;
inline constexpr std::uint8_t kAnswerBlockData = 0x03;
inline constexpr std::uint8_t kAnswerFirmwareVersion = 0x71;
inline constexpr std::uint8_t kAnswerCodeplugVersion = 0x7B;

inline constexpr std::size_t kFirmwareBlockParams = 18;
inline constexpr std::size_t kCodeplugReadParams = 4;
inline constexpr std::size_t kCodeplugWriteParams = 68;
inline constexpr std::uint16_t kCodeplugBlockSize = 0x40;
inline constexpr std::uint8_t kBootBlockMarker = 0x01;

// Number of parameter bytes of a known command, or -1 when the pager does not know it.
int ParameterCount(std::uint8_t group, std::uint8_t command);

// One request frame as received. `checksumOk` false means the frame was complete (start, known
// length, end byte) but its checksum did not match.
struct RequestFrame {
    std::uint8_t group = 0;
    std::uint8_t command = 0;
    std::vector<std::uint8_t> params;
    std::vector<std::uint8_t> raw;
    std::uint8_t checksum = 0;
    std::uint8_t expectedChecksum = 0;
    bool known = true;
    bool checksumOk = true;
};

// Low 8 bits of the sum of the bytes.
std::uint8_t SumByte(const std::uint8_t* data, std::size_t size);

// 02 80 code body checksum 03.
std::vector<std::uint8_t> BuildResponse(std::uint8_t code, const std::vector<std::uint8_t>& body = {});
std::vector<std::uint8_t> AckFrame();
std::vector<std::uint8_t> RefusalFrame();
// Data answer (0x71, 0x7B): length 00 05 and the five version bytes.
std::vector<std::uint8_t> VersionAnswer(std::uint8_t code, const Version& version);
// Block data answer (0x03): address, length 0x0040 and 64 data bytes.
std::vector<std::uint8_t> BlockDataAnswer(std::uint16_t address, const std::uint8_t* data);

// "02 75 70 E5 03"
std::string HexBytes(const std::vector<std::uint8_t>& bytes);
// The bytes of hex text such as "02 75 70 E5 03" or "55AA00": blanks anywhere, two digits a byte.
std::optional<std::vector<std::uint8_t>> ParseHexBytes(std::string_view text);
// Five version bytes as text: the characters when all are printable, else hex ("FF FF FF FF FF").
std::string VersionText(const Version& version);

} // namespace pagersim
