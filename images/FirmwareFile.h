#pragma once
// Reading the kit's firmware file (Intel HEX text) into the text that the hex loader parses.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace images {

inline constexpr char kFirmwareFileName[] = "dorvel.kvx";

// Status line texts of the upgrade dialog while the firmware file is loaded.
inline constexpr char kStatusLoadingFirmware[] = "Loading firmware file...";
inline constexpr char kStatusHexFileError[] = "Hex file Error";

// A firmware image of 128 KiB needs well under 2 MiB of Intel HEX; anything far larger is not a
// firmware file and is not copied into memory.
inline constexpr std::size_t kMaxFirmwareFileSize = std::size_t{16} << 20;

struct SFirmwareText {
    std::string text;                 // upper case, 8-bit, up to the first zero character
    int lineCount = 1;                // lines of the text as CountTextLines gives them
    std::optional<std::string> error; // why the file gave no text; the text is then empty
};

// Lines of a text whose lines are separated by CR LF: separators + 1, so an empty text has 1 and
// a text whose every line ends with CR LF has one more than it has lines.
int CountTextLines(std::string_view text);

// The firmware file in the Samples folder.
std::filesystem::path FirmwareFilePath();

// Reads the firmware file. The text is upper-cased where it lies, so that the file is left in
// upper case; a file that can be read but not written is upper-cased in a private copy and left
// as it is. UTF-16 text (see platform::DetectTextForm) is turned into 8-bit text: a leading
// byte-order mark is dropped and characters outside ASCII become '?'. A UTF-8 byte-order mark is
// dropped too.
SFirmwareText ReadFirmwareFile(const std::filesystem::path& path);

} // namespace images
