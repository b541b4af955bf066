#pragma once
// Reading the kit's firmware file (Intel HEX text) into the text that the hex loader parses, and
// the whole load, file to block table, that a run and the command-line check share.
#include "platform/Result.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

class CCommFile;

namespace images {

inline constexpr char kFirmwareFileName[] = "dorvel.kvx";

// Status line texts of the upgrade dialog while the firmware file is loaded.
inline constexpr char kStatusLoadingFirmware[] = "Loading firmware file...";
inline constexpr char kStatusHexFileError[] = "Hex file Error";

// A firmware image of 128 KiB needs well under 2 MiB of Intel HEX; anything far larger is not a
// firmware file and is not copied into memory.
inline constexpr std::size_t kMaxFirmwareFileSize = std::size_t{16} << 20;

struct SFirmwareText {
    std::string text;        // upper case, 8-bit, CR LF lines, up to the first zero character
    int lineCount = 1;       // lines of the text as CountTextLines gives them
    platform::Result result; // why the file gave no text; the text is then empty
};

// Lines of a text whose lines are separated by CR LF: separators + 1, so an empty text has 1 and
// a text whose every line ends with CR LF has one more than it has lines.
int CountTextLines(std::string_view text);

// The firmware file in the Samples folder.
std::filesystem::path FirmwareFilePath();

// Reads the firmware file. The file is only read: it belongs to the kit, and may be shared,
// read-only or reached through a link. The text is upper-cased in memory. UTF-16 text (see
// platform::DetectTextForm) is turned into 8-bit text: a leading byte-order mark is dropped and
// characters outside ASCII become '?'. A UTF-8 byte-order mark is dropped too. Lines may end with
// CR LF or with LF (a kit copied through a tool that converts line ends); LF line ends become
// CR LF, so both forms give the same text. A text that uses CR alone, or more than one kind of
// line end, is refused with the line end found.
SFirmwareText ReadFirmwareFile(const std::filesystem::path& path);

// Parses a text that ReadFirmwareFile gave without error and, when it is a usable image, builds
// the block table in `image`. On failure the loader's reason, and no table.
platform::Result BuildFirmwareTable(std::string_view text, CCommFile& image);

// The whole load as a run makes it: ReadFirmwareFile, then BuildFirmwareTable. Done when the file
// can be used (the table is then built in `image`); otherwise the loader's reason.
platform::Result LoadFirmwareFile(const std::filesystem::path& path, CCommFile& image);

} // namespace images
