/*
 * Reads a firmware file into CR LF text and turns that text into a CCommFile block table.
 * ReadFirmwareFile maps the file and refuses empty or oversized files. It reads single-byte or
 * UTF-16 text up to the first zero, upper-cases it, drops a byte-order mark, settles the line ends
 * and counts the lines. BuildFirmwareTable parses the text into a fresh image, builds the table
 * and frees the image on any failure. Both catch std::bad_alloc and return it as a failure;
 * LoadFirmwareFile runs them in order.
 */
#include "images/FirmwareFile.h"

#include "images/CommFile.h"
#include "images/SamplesDir.h"
#include "platform/MappedFile.h"
#include "platform/TextEncoding.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

namespace images {
namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
constexpr std::uint16_t kByteOrderMark = 0xFEFF;
// Replaces any UTF-16 unit of 0x80 or above, which can never be a hex digit or record mark.
constexpr char kUnmappable = '?';

// Lets the upper-casing work in place on the string's bytes.
std::span<unsigned char> Writable(std::string& text) {
    return {reinterpret_cast<unsigned char*>(text.data()), text.size()};
}

// The text ends at the first zero character or at the end of the file; a byte-order mark is not
// part of it.
std::string TakeBytesText(std::span<const unsigned char> bytes) {
    // Copies up to the first zero byte, or all the bytes if there is none; the copy does not
    // depend on the mapping.
    std::string result(bytes.begin(), std::find(bytes.begin(), bytes.end(), 0));
    platform::UpperCase8(Writable(result));
    if (result.starts_with(kUtf8ByteOrderMark))
        result.erase(0, kUtf8ByteOrderMark.size());
    return result;
}

std::string TakeUtf16Text(std::span<const unsigned char> bytes, platform::TextForm form) {
    const bool bigEndian = form == platform::TextForm::Utf16BE;
    // Builds unit i from its two bytes in the file's byte order: big-endian 00 3A and
    // little-endian 3A 00 both give 0x003A.
    auto unitAt = [&](std::size_t i) {
        const unsigned first = bytes[2 * i];
        const unsigned second = bytes[2 * i + 1];
        return static_cast<std::uint16_t>(bigEndian ? first << 8 | second : second << 8 | first);
    };
    std::size_t units = 0;
    // Stops at the first zero unit or at the last whole unit; an odd trailing byte is dropped.
    while (units < bytes.size() / 2 && unitAt(units) != 0)
        ++units;
    std::vector<unsigned char> upper(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(2 * units));
    platform::UpperCase16(upper, form);
    std::string result;
    result.reserve(units);
    for (std::size_t i = 0; i < units; ++i) {
        const auto unit = static_cast<std::uint16_t>(bigEndian ? upper[2 * i] << 8 | upper[2 * i + 1]
                                                               : upper[2 * i + 1] << 8 | upper[2 * i]);
        // A byte-order mark is skipped only as the first unit.
        if (i == 0 && unit == kByteOrderMark)
            continue;
        result += unit < 0x80 ? static_cast<char>(unit) : kUnmappable;
    }
    return result;
}

enum class LineEnd { CrLf, Lf, Cr };

const char* Name(LineEnd end) {
    switch (end) {
    case LineEnd::CrLf:
        return "CR LF";
    case LineEnd::Lf:
        return "LF";
    case LineEnd::Cr:
        break;
    }
    return "CR alone";
}

// Brings the text to CR LF line ends. A file converted to LF line ends is the same image; CR alone
// or a mixture of line ends is a damaged file, and reading it line by line would guess.
platform::Result TakeLineEnds(std::string& text) {
    std::optional<LineEnd> first;
    int line = 1;
    // Walks each line end. A CR directly followed by LF counts as one CR LF, and the index skips
    // past the LF.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n')
            continue;
        LineEnd end = text[i] == '\n' ? LineEnd::Lf : LineEnd::Cr;
        // A CR as the last character has no LF after it and counts as CR alone.
        if (end == LineEnd::Cr && i + 1 < text.size() && text[i + 1] == '\n') {
            end = LineEnd::CrLf;
            ++i;
        }
        // Only CR LF or LF can set the kind for the file, and each later end must match it.
        if (!first && end == LineEnd::Cr)
            return platform::Result::Failure(
                "line 1 ends with CR alone; a firmware file's lines end with CR LF or LF");
        if (!first)
            first = end;
        else if (end != *first)
            return platform::Result::Failure("line " + std::to_string(line) + " ends with " + Name(end) +
                                             " where line 1 ends with " + Name(*first) +
                                             ": the file mixes line ends");
        ++line;
    }
    // Each LF gets a CR before it, so "A\nB\n" becomes "A\r\nB\r\n". line is one more than the
    // number of ends, which leaves room for the added CRs. CR LF text is left as it is.
    if (first == LineEnd::Lf) {
        std::string crLf;
        crLf.reserve(text.size() + static_cast<std::size_t>(line));
        for (char c : text) {
            if (c == '\n')
                crLf += '\r';
            crLf += c;
        }
        text = std::move(crLf);
    }
    return {};
}

} // namespace

int CountTextLines(std::string_view text) {
    // One more than the number of CR LF pairs: "A\r\nB\r\n" gives 3, counting the empty piece
    // after the last pair.
    int lines = 1;
    for (std::size_t at = text.find(kHexLineBreak); at != std::string_view::npos;
         at = text.find(kHexLineBreak, at + kHexLineBreak.size()))
        ++lines;
    return lines;
}

std::filesystem::path FirmwareFilePath() {
    return SamplesDir() / kFirmwareFileName;
}

namespace {
constexpr const char* kNoMemoryFault = "there is not enough memory to load the file";
SFirmwareText ReadFirmwareText(const std::filesystem::path& path);
platform::Result BuildTable(std::string_view text, CCommFile& image);
} // namespace

SFirmwareText ReadFirmwareFile(const std::filesystem::path& path) {
    try {
        return ReadFirmwareText(path);
    } catch (const std::bad_alloc&) {
        // Refused like any unusable file: the pager is not touched and the program lives on.
        SFirmwareText result;
        result.result = platform::Result::Failure(kNoMemoryFault);
        return result;
    }
}

namespace {
SFirmwareText ReadFirmwareText(const std::filesystem::path& path) {
    SFirmwareText result;
    platform::MappedFile file;
    result.result = file.Open(path.string());
    if (!result.result)
        return result;
    if (file.Size() == 0) {
        result.result = platform::Result::Failure("the file is empty");
        return result;
    }
    // The size is checked before any byte is read, so an oversized file is never copied.
    if (file.Size() > kMaxFirmwareFileSize) {
        result.result = platform::Result::Failure("the file holds " + std::to_string(file.Size()) +
                                                  " bytes, far more than a firmware image");
        return result;
    }
    const std::span<const unsigned char> bytes = file.Bytes();
    const platform::TextForm form = platform::DetectTextForm(bytes);
    std::string text = form == platform::TextForm::Bytes ? TakeBytesText(bytes) : TakeUtf16Text(bytes, form);
    result.result = TakeLineEnds(text);
    if (!result.result)
        return result;
    result.text = std::move(text);
    // Lines are counted after the conversion, so a file with LF ends is counted the same way.
    result.lineCount = CountTextLines(result.text);
    return result;
}
} // namespace

platform::Result BuildFirmwareTable(std::string_view text, CCommFile& image) {
    try {
        return BuildTable(text, image);
    } catch (const std::bad_alloc&) {
        // Drops a half-built image or table, so no partial table remains after the failure.
        image.m_pImageCells.reset();
        image.FreeBlockTable();
        return platform::Result::Failure(kNoMemoryFault);
    }
}

namespace {
platform::Result BuildTable(std::string_view text, CCommFile& image) {
    image.InitImage();
    const int lines = CountTextLines(text);
    // lines - 1 is the number of CR LF pairs; zero means the text has no line end at all.
    if (lines - 1 == 0) {
        image.m_pImageCells.reset();
        return platform::Result::Failure(text.empty()
                                             ? "the file holds no text"
                                             : "the file holds no line end: it is not a firmware file");
    }
    // On a parse failure the image is freed and no table is built from the partly read image.
    if (platform::Result parsed = image.ParseHexText(text, lines - 1); !parsed) {
        image.m_pImageCells.reset();
        return parsed;
    }
    image.BuildBlockTable();
    return {};
}
} // namespace

platform::Result LoadFirmwareFile(const std::filesystem::path& path, CCommFile& image) {
    const SFirmwareText firmware = ReadFirmwareFile(path);
    if (!firmware.result)
        return firmware.result;
    return BuildFirmwareTable(firmware.text, image);
}

} // namespace images
