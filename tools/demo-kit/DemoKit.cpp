#include "tools/demo-kit/DemoKit.h"

#include "images/DefaultCodeplug.h"
#include "images/FirmwareFile.h"

#include <cstdio>
#include <fstream>
#include <system_error>

namespace demokit {
namespace {

constexpr std::size_t kHeaderSize = 48;

std::string Record(std::uint8_t type, std::uint16_t address, const std::uint8_t* data, int count) {
    unsigned sum = static_cast<unsigned>(count) + (address >> 8) + (address & 0xFF) + type;
    char text[16];
    std::snprintf(text, sizeof text, ":%02X%04X%02X", count, address, type);
    std::string line = text;
    for (int i = 0; i < count; ++i) {
        std::snprintf(text, sizeof text, "%02X", data[i]);
        line += text;
        sum += data[i];
    }
    std::snprintf(text, sizeof text, "%02X\r\n", (0x100 - (sum & 0xFF)) & 0xFF);
    return line + text;
}

void AppendRange(std::string& hex, std::uint32_t from, std::uint32_t to, std::uint32_t& segment) {
    for (std::uint32_t address = from; address < to; address += kBytesPerRecord) {
        const std::uint32_t wanted = address >> 16;
        if (wanted != segment) {
            segment = wanted;
            const std::uint16_t base = static_cast<std::uint16_t>(segment << 12); // paragraphs
            const std::uint8_t data[2] = {static_cast<std::uint8_t>(base >> 8),
                                          static_cast<std::uint8_t>(base)};
            hex += Record(0x02, 0, data, 2);
        }
        std::uint8_t data[kBytesPerRecord];
        for (int i = 0; i < kBytesPerRecord; ++i)
            data[i] = FirmwareByte(address + static_cast<std::uint32_t>(i));
        hex += Record(0x00, static_cast<std::uint16_t>(address & 0xFFFF), data, kBytesPerRecord);
    }
}

} // namespace

std::uint8_t FirmwareByte(std::uint32_t address) {
    // Never a whole block of 0xFF, so every block of the demo gets a table line.
    return static_cast<std::uint8_t>((address * 31u + (address >> 8) * 7u + 0x5Au) % 0xFFu);
}

std::string MakeFirmwareHex(int applicationBlocks) {
    std::string hex;
    std::uint32_t segment = 0;
    AppendRange(hex, 0, kBootBytes, segment);
    std::uint32_t end = kApplicationStart + static_cast<std::uint32_t>(applicationBlocks) * kBytesPerRecord;
    if (end > kFirmwareEnd)
        end = kFirmwareEnd;
    AppendRange(hex, kApplicationStart, end, segment);
    hex += ":00000001FF\r\n";
    return hex;
}

std::vector<std::uint8_t> MakeCodeplugFile(std::string_view modelCode) {
    std::vector<std::uint8_t> file(images::kCodeplugFileSize);
    for (std::size_t i = 0; i < kHeaderSize; ++i)
        file[i] = static_cast<std::uint8_t>(images::kCodeplugFileHeader[i]);
    for (std::size_t a = 0; a + kHeaderSize < file.size(); ++a)
        file[kHeaderSize + a] = static_cast<std::uint8_t>((a * 13u + 0x21u) & 0xFF);
    for (std::size_t i = 0; i < images::kModelCodeLength && i < modelCode.size(); ++i) {
        file[kHeaderSize + images::kModelCodeAddress + i] = static_cast<std::uint8_t>(modelCode[i]);
        file[kHeaderSize + images::kModelCodeAddress + 0x3B00 + i] = static_cast<std::uint8_t>(modelCode[i]);
    }
    return file;
}

bool WriteKit(const std::filesystem::path& samplesDir, std::string_view modelCode, int applicationBlocks,
              std::string* error) {
    std::error_code ec;
    std::filesystem::create_directories(samplesDir, ec);
    const std::string hex = MakeFirmwareHex(applicationBlocks);
    const std::vector<std::uint8_t> codeplug = MakeCodeplugFile(modelCode);
    std::ofstream firmware(samplesDir / images::kFirmwareFileName, std::ios::binary | std::ios::trunc);
    firmware.write(hex.data(), static_cast<std::streamsize>(hex.size()));
    std::ofstream ppg(samplesDir / (std::string(modelCode) + images::kCodeplugFileExtension),
                      std::ios::binary | std::ios::trunc);
    ppg.write(reinterpret_cast<const char*>(codeplug.data()), static_cast<std::streamsize>(codeplug.size()));
    if (!firmware || !ppg) {
        if (error)
            *error = "cannot write the demo kit into " + samplesDir.string();
        return false;
    }
    return true;
}

} // namespace demokit
