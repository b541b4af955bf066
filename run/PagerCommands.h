#pragma once
// The command texts the run sends (blanks are for reading only) and the fixed parts of the block
// commands, whose checksums the steps compute.
#include <cstdint>

namespace pagercmd {

inline constexpr const char* kReadFwVersion = "0275 70 E503";
inline constexpr const char* kBeginUpdate = "0275 60 D503";
inline constexpr const char* kEraseFirmware = "0275 63 D803";
inline constexpr const char* kWriteBlock = "0275 62"; // + block line + checksum + "03"
inline constexpr const char* kEraseBoot = "0275 64 D903";
inline constexpr const char* kWriteBootBlock = "0275 62 01"; // + 17 bytes of the line + checksum + "03"
inline constexpr const char* kSwapBoot = "0275 65 DA03";
inline constexpr const char* kEndUpdate = "0275 61 D603";
inline constexpr const char* kOpenCodeplugRead = "0270 22 9203";
inline constexpr const char* kReadCodeplugBlock =
    "02 70 02"; // + "%04X" address + "00 40" + "%02X" sum + "03"
inline constexpr const char* kCloseCodeplug = "0270 21 9103";
inline constexpr const char* kReadCpVersion = "0270 7A EA03";
inline constexpr const char* kOpenCodeplugWrite = "0270 20 9003";
inline constexpr const char* kWriteCodeplugBlock = "02 70 01"; // + address + "00 40" + 64 bytes + sum + "03"
inline constexpr const char* kFinish = "0270 72 E203";
inline constexpr const char* kBlockLength = "00 40";
inline constexpr const char* kFrameEnd = "03";

// Sums of the fixed bytes of the block commands (group, command, length), which start each
// block command's checksum.
inline constexpr unsigned kWriteBlockSumBase = 0xD7;         // 0x75 + 0x62
inline constexpr unsigned kWriteBootBlockSumBase = 0xD8;     // 0x75 + 0x62 + 0x01
inline constexpr unsigned kReadCodeplugBlockSumBase = 0xB2;  // 0x70 + 0x02 + 0x40
inline constexpr unsigned kWriteCodeplugBlockSumBase = 0xB1; // 0x70 + 0x01 + 0x40

} // namespace pagercmd
