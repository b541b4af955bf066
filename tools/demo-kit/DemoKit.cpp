/*
 * Generates the demo kit in memory and writes it to disk. MakeFirmwareHex walks the boot range and
 * then the application range through AppendRange. AppendRange emits one Intel HEX data record per
 * 16 bytes, taking the contents from FirmwareByte and the encoding from HexRecord.
 * MakeCodeplugFile fills a codeplug image from the fixed header and a byte pattern, then places
 * the model code in it. WriteKit runs both builders and writes the two files into the given
 * folder.
 */
#include "tools/demo-kit/DemoKit.h"

#include "images/CommFile.h"
#include "images/DefaultCodeplug.h"
#include "images/FirmwareFile.h"
#include "images/HexDigits.h"

#include <fstream>
#include <system_error>

namespace demokit {
namespace {

constexpr std::size_t kHeaderSize = 48;
constexpr unsigned kDataRecord = 0x00, kEndOfFileRecord = 0x01, kSegmentRecord = 0x02;

void AppendRecord(std::string& hex, unsigned type, unsigned address, const std::vector<unsigned>& data) {
    hex += HexRecord(type, address, data);
    hex += kHexLineBreak;
}

// `segment` is carried from one call to the next, so the second range emits a segment record only
// when it enters a new 64 KiB window. It starts at 0, so addresses below 0x10000 never get one.
// Both ranges start and end on multiples of 16, so a record never straddles a 64 KiB boundary.
void AppendRange(std::string& hex, std::uint32_t from, std::uint32_t to, std::uint32_t& segment) {
    for (std::uint32_t address = from; address < to; address += kBytesPerRecord) {
        const std::uint32_t wanted = address >> 16;
        if (wanted != segment) {
            segment = wanted;
            // Example: address 0x10000 gives segment 1, base 0x1000 and data bytes 10 00. The data
            // records that follow carry only the low 16 address bits.
            const unsigned base = segment << 12; // paragraphs
            AppendRecord(hex, kSegmentRecord, 0, {base >> 8, base & 0xFF});
        }
        std::vector<unsigned> data(kBytesPerRecord);
        for (int i = 0; i < kBytesPerRecord; ++i)
            data[i] = FirmwareByte(address + static_cast<std::uint32_t>(i));
        AppendRecord(hex, kDataRecord, address & 0xFFFF, data);
    }
}

} // namespace

std::string HexRecord(unsigned type, unsigned address, const std::vector<unsigned>& data) {
    std::vector<unsigned> bytes{static_cast<unsigned>(data.size()), address >> 8 & 0xFF, address & 0xFF,
                                type};
    bytes.insert(bytes.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (unsigned b : bytes)
        sum += b;
    // The checksum is the two's complement of the byte sum. The end-of-file record (count 0,
    // address 0, type 1) sums to 1 and gets FF, giving ":00000001FF".
    bytes.push_back((0x100 - (sum & 0xFF)) & 0xFF);
    std::string record = ":";
    for (unsigned b : bytes)
        record += images::HexDigitsText(b, 2);
    return record;
}

std::uint8_t FirmwareByte(std::uint32_t address) {
    // Never a whole block of 0xFF, so every block of the demo gets a table line.
    return static_cast<std::uint8_t>((address * 31u + (address >> 8) * 7u + 0x5Au) % 0xFFu);
}

std::string MakeFirmwareHex(int applicationBlocks) {
    std::string hex;
    std::uint32_t segment = 0;
    AppendRange(hex, 0, kBootBytes, segment);
    // Example: 300 blocks end at 0x2000 + 300 × 16 = 0x32C0. More than 7680 blocks would pass
    // kFirmwareEnd, so the end is clamped to it.
    std::uint32_t end = kApplicationStart + static_cast<std::uint32_t>(applicationBlocks) * kBytesPerRecord;
    if (end > kFirmwareEnd)
        end = kFirmwareEnd;
    AppendRange(hex, kApplicationStart, end, segment);
    AppendRecord(hex, kEndOfFileRecord, 0, {});
    return hex;
}

std::vector<std::uint8_t> MakeCodeplugFile(std::string_view modelCode) {
    // Layout: the 48 header bytes come first, then the filler (a × 13 + 0x21) & 0xFF, with `a`
    // counting from the first byte after the header. The model code is then written over the
    // filler.
    std::vector<std::uint8_t> file(images::kCodeplugFileSize);
    for (std::size_t i = 0; i < kHeaderSize; ++i)
        file[i] = static_cast<std::uint8_t>(images::kCodeplugFileHeader[i]);
    for (std::size_t a = 0; a + kHeaderSize < file.size(); ++a)
        file[kHeaderSize + a] = static_cast<std::uint8_t>((a * 13u + 0x21u) & 0xFF);
    // A shorter code writes only its own characters and leaves filler after them; a longer one is
    // cut at kModelCodeLength. Each character is written twice, the second copy 0x3B00 bytes after
    // the first.
    for (std::size_t i = 0; i < images::kModelCodeLength && i < modelCode.size(); ++i) {
        file[kHeaderSize + images::kModelCodeAddress + i] = static_cast<std::uint8_t>(modelCode[i]);
        file[kHeaderSize + images::kModelCodeAddress + 0x3B00 + i] = static_cast<std::uint8_t>(modelCode[i]);
    }
    return file;
}

bool WriteKit(const std::filesystem::path& samplesDir, std::string_view modelCode, int applicationBlocks,
              std::string* error) {
    // A failed directory creation is not reported by itself; it shows up later as a stream that
    // could not open.
    std::error_code ec;
    std::filesystem::create_directories(samplesDir, ec);
    const std::string hex = MakeFirmwareHex(applicationBlocks);
    const std::vector<std::uint8_t> codeplug = MakeCodeplugFile(modelCode);
    std::ofstream firmware(samplesDir / images::kFirmwareFileName, std::ios::binary | std::ios::trunc);
    firmware.write(hex.data(), static_cast<std::streamsize>(hex.size()));
    std::ofstream ppg(samplesDir / (std::string(modelCode) + images::kCodeplugFileExtension),
                      std::ios::binary | std::ios::trunc);
    ppg.write(reinterpret_cast<const char*>(codeplug.data()), static_cast<std::streamsize>(codeplug.size()));
    // Both files are attempted before this check, so a failure on the firmware file does not stop
    // the codeplug file from being written.
    if (!firmware || !ppg) {
        if (error)
            *error = "cannot write the demo kit into " + samplesDir.string();
        return false;
    }
    return true;
}

} // namespace demokit
