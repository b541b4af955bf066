#pragma once
// A deterministic demo kit: a firmware file in Intel HEX and the default codeplug file of one
// pager model, laid out as an installation's Samples folder holds them. The demo, the run tests
// and the benchmarks use it; it never goes into an installed Samples folder.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace demokit {

inline constexpr std::uint32_t kBootBytes = 0x1000;        // blocks 0x0000 to 0x00FF
inline constexpr std::uint32_t kApplicationStart = 0x2000; // block 0x0200
inline constexpr std::uint32_t kFirmwareEnd = 0x20000;
inline constexpr int kBytesPerRecord = 16;

// One Intel HEX record (":", count, address, type, data, checksum), without a line end.
std::string HexRecord(unsigned type, unsigned address, const std::vector<unsigned>& data);

// The byte the demo firmware holds at `address`.
std::uint8_t FirmwareByte(std::uint32_t address);

// Intel HEX text (CR LF lines, type 02 segment records above 64 KiB, the end-of-file record) of a
// firmware with the boot area and `applicationBlocks` 16-byte blocks from block 0x0200 on.
std::string MakeFirmwareHex(int applicationBlocks);

// A 16384-byte default codeplug file whose model code is `modelCode` (8 characters).
std::vector<std::uint8_t> MakeCodeplugFile(std::string_view modelCode);

// Writes "dorvel.kvx" and "<model>.ppg" into `samplesDir` (created when missing).
bool WriteKit(const std::filesystem::path& samplesDir, std::string_view modelCode, int applicationBlocks,
              std::string* error = nullptr);

} // namespace demokit
