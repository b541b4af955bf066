#pragma once
// The default codeplug file of a pager model: "<model code>.ppg" in the Samples folder, a 48
// character header followed by the codeplug bytes from address 0x0000 on.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace images {

inline constexpr std::size_t kCodeplugSize = 0x4000; // codeplug addresses 0x0000 to 0x3FFF
inline constexpr std::size_t kCodeplugFileSize = 0x4000;
inline constexpr std::string_view kCodeplugFileHeader = "2012 Voice Pager File 0100~3BFF 0x3FFF VER:01.00";
inline constexpr char kCodeplugFileExtension[] = ".ppg";

// Where the pager keeps its model code, and how long it is.
inline constexpr std::size_t kModelCodeAddress = 0x012A;
inline constexpr std::size_t kModelCodeLength = 8;

inline constexpr char kFileError1Text[] =
    "File Error #1 \r\n\r\nCannot open the default codeplug file; pager had wrong Varnel number.";
inline constexpr char kFileError2Text[] = "File Error #2 \r\n\r\nCannot open the file; invalid file format. ";

enum class CodeplugFileResult {
    Ok,
    FileError1, // no usable file for this model code
    FileError2, // the file is not a default codeplug file
};

// The message for a failed load ("" for Ok).
std::string_view CodeplugFileMessage(CodeplugFileResult result);

// The pager's model code: the bytes at 0x012A to 0x0131 of its codeplug, as they stand.
std::string ModelCodeOf(std::span<const std::uint8_t, kCodeplugSize> pagerCodeplug);

// True for a model code that may name a file: exactly 8 printable ASCII characters, no path
// separator and no "..". The pager supplies it, so anything else must not reach the file system.
bool IsUsableModelCode(std::string_view modelCode);

// Builds the codeplug to write from the default codeplug file of `modelCode` in `samplesDir`:
// addresses 0x0000 to 0x3FCF from the file, the pager's own bytes 0x0110 to 0x0119 and 0x013F to
// 0x0149 carried over at both copies (the second 0x3B00 higher), and the header-area checksum
// (sum of 0x0100 to 0x015E) renewed at 0x015F and 0x3C5F. The file is only read. An unusable
// model code or a file that cannot be opened gives FileError1; a file that is not exactly 16384
// bytes or whose header differs gives FileError2. `codeplug` is left alone on failure.
CodeplugFileResult LoadDefaultCodeplugFile(const std::filesystem::path& samplesDir,
                                           std::string_view modelCode,
                                           std::span<const std::uint8_t, kCodeplugSize> pagerCodeplug,
                                           std::span<std::uint8_t, kCodeplugSize> codeplug);

// Reads the default codeplug file `file` with the reader a run uses, as the file of the model code
// its name gives, for a pager whose codeplug is still blank. The file is only read. Ok, or the
// result a run would meet: FileError1 also for a name that is no model code, which no run chooses.
CodeplugFileResult CheckDefaultCodeplugFile(const std::filesystem::path& file);

} // namespace images
