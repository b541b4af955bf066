#include "images/FirmwareFile.h"

#include "images/SamplesDir.h"
#include "platform/MappedFile.h"
#include "platform/TextEncoding.h"

#include <algorithm>
#include <cstdint>

namespace images {
namespace {

constexpr std::string_view kLineBreak = "\r\n";
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
constexpr std::uint16_t kByteOrderMark = 0xFEFF;
constexpr char kUnmappable = '?';

// The text ends at the first zero character or at the end of the file; only the text is
// upper-cased, and a byte-order mark is not part of it.
std::string TakeBytesText(std::span<unsigned char> bytes) {
    const auto text =
        bytes.first(static_cast<std::size_t>(std::find(bytes.begin(), bytes.end(), 0) - bytes.begin()));
    platform::UpperCase8(text);
    std::string result(text.begin(), text.end());
    if (result.starts_with(kUtf8ByteOrderMark))
        result.erase(0, kUtf8ByteOrderMark.size());
    return result;
}

std::string TakeUtf16Text(std::span<unsigned char> bytes, platform::TextForm form) {
    const bool bigEndian = form == platform::TextForm::Utf16BE;
    auto unitAt = [&](std::size_t i) {
        const unsigned first = bytes[2 * i];
        const unsigned second = bytes[2 * i + 1];
        return static_cast<std::uint16_t>(bigEndian ? first << 8 | second : second << 8 | first);
    };
    std::size_t units = 0;
    while (units < bytes.size() / 2 && unitAt(units) != 0)
        ++units;
    platform::UpperCase16(bytes.first(2 * units), form);
    std::string result;
    result.reserve(units);
    for (std::size_t i = 0; i < units; ++i) {
        const std::uint16_t unit = unitAt(i);
        if (i == 0 && unit == kByteOrderMark)
            continue;
        result += unit < 0x80 ? static_cast<char>(unit) : kUnmappable;
    }
    return result;
}

} // namespace

int CountTextLines(std::string_view text) {
    int lines = 1;
    for (std::size_t at = text.find(kLineBreak); at != std::string_view::npos;
         at = text.find(kLineBreak, at + kLineBreak.size()))
        ++lines;
    return lines;
}

std::filesystem::path FirmwareFilePath() {
    return SamplesDir() / kFirmwareFileName;
}

SFirmwareText ReadFirmwareFile(const std::filesystem::path& path) {
    SFirmwareText result;
    platform::MappedFile file;
    if (file.Open(path.string(), platform::MappedFile::Access::ReadWrite)) {
        // Read-only files (an installed copy, a user without write access) still load: their
        // text is upper-cased in a private view and the file stays as it is.
        if (const std::error_code error =
                file.Open(path.string(), platform::MappedFile::Access::CopyOnWrite)) {
            result.error = error == std::errc::operation_not_supported
                               ? std::string("it is not a regular file")
                               : "cannot open the file: " + error.message();
            return result;
        }
    }
    if (file.Size() == 0) {
        result.error = std::string("the file is empty");
        return result;
    }
    if (file.Size() > kMaxFirmwareFileSize) {
        result.error =
            "the file holds " + std::to_string(file.Size()) + " bytes, far more than a firmware image";
        return result;
    }
    const std::span<unsigned char> bytes = file.Bytes();
    const platform::TextForm form = platform::DetectTextForm(bytes);
    result.text = form == platform::TextForm::Bytes ? TakeBytesText(bytes) : TakeUtf16Text(bytes, form);
    result.lineCount = CountTextLines(result.text);
    return result;
}

} // namespace images
