// The default codeplug reader over arbitrary model codes, pager bytes and file contents. The
// target lays out a Samples folder of its own (inside a scratch directory that also holds
// "<code>.ppg" files outside Samples, where a path escaping the folder would land) and checks:
//   - the result is File Error #1 when no file of that name lies in Samples (or the code cannot
//     name one), File Error #2 when the file is not 16384 bytes with the header, Ok otherwise;
//   - on failure the codeplug is untouched; on success it is the file's data with the pager's own
//     bytes carried over at both places and the header-area checksum right at 0x015F and 0x3C5F;
//   - every path the reader opens lies directly in the Samples folder. The reader's open() calls
//     reach __wrap_open (the link wraps open and open64), which records them.
//
// Input: 8 bytes model code, 1 byte of choices, 21 bytes of the pager's own bytes, then the file.
#include "fuzz/ScratchDir.h"
#include "images/DefaultCodeplug.h"
#include "tests/support/TempDir.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <vector>

extern "C" int __real_open(const char* path, int flags, ...);
extern "C" int __real_open64(const char* path, int flags, ...);

namespace {

std::vector<std::string>* g_pOpened = nullptr; // set while the reader runs

int Forward(int (*real)(const char*, int, ...), const char* path, int flags, va_list args) {
    if (g_pOpened)
        g_pOpened->emplace_back(path);
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? va_arg(args, mode_t) : 0;
    return real(path, flags, mode);
}

} // namespace

extern "C" int __wrap_open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const int fd = Forward(&__real_open, path, flags, args);
    va_end(args);
    return fd;
}

extern "C" int __wrap_open64(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const int fd = Forward(&__real_open64, path, flags, args);
    va_end(args);
    return fd;
}

namespace {

namespace fs = std::filesystem;
using images::kCodeplugSize;

constexpr std::size_t kHeaderInput = 8 + 1 + 21;
constexpr std::array<std::pair<std::size_t, std::size_t>, 2> kOwnBytes{{{0x0110, 0x0119}, {0x013F, 0x0149}}};
constexpr std::size_t kSecondCopy = 0x3B00;
constexpr std::uint8_t kUntouched = 0xA5;

const testsupport::TempDir g_scratch("corvane-fuzz-ppg", fuzzsupport::ScratchBase());

// The target's own, stricter idea of a file name it may create: letters, digits, '-' and '_'.
bool IsPlainName(const std::string& code) {
    return std::all_of(code.begin(), code.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' ||
               c == '_';
    });
}

[[noreturn]] void Broken(const char* what) {
    std::fprintf(stderr, "codeplug reader invariant broken: %s\n", what);
    std::abort();
}

void WriteFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < kHeaderInput)
        return 0;
    const std::string modelCode(reinterpret_cast<const char*>(data), 8);
    const std::uint8_t choices = data[8];
    const std::uint8_t* own = data + 9;
    std::vector<std::uint8_t> file(data + kHeaderInput, data + size);
    if (choices & 0x02) // put the right header in front
        file.insert(file.begin(), images::kCodeplugFileHeader.begin(), images::kCodeplugFileHeader.end());
    if (choices & 0x04) // exactly one file's length
        file.resize(images::kCodeplugFileSize, 0x5A);

    const fs::path samples = g_scratch.Path() / "Samples";
    fs::create_directories(samples);
    // Decoys where a path leaving Samples would find a file of the code's name.
    const bool writeFile = (choices & 0x01) != 0 && IsPlainName(modelCode);
    const std::string fileName = modelCode + images::kCodeplugFileExtension;
    if (writeFile) {
        WriteFile(samples / fileName, file);
        WriteFile(g_scratch.Path() / fileName, file);
    }

    std::vector<std::uint8_t> pager(kCodeplugSize, 0);
    std::size_t next = 0;
    for (const auto& [first, last] : kOwnBytes)
        for (std::size_t a = first; a <= last; ++a)
            pager[a] = own[next++];
    std::vector<std::uint8_t> codeplug(kCodeplugSize, kUntouched);

    std::vector<std::string> opened;
    g_pOpened = &opened;
    const images::CodeplugFileResult result = images::LoadDefaultCodeplugFile(
        samples, modelCode, std::span<const std::uint8_t, kCodeplugSize>(pager.data(), kCodeplugSize),
        std::span<std::uint8_t, kCodeplugSize>(codeplug.data(), kCodeplugSize));
    g_pOpened = nullptr;
    if (writeFile) {
        fs::remove(samples / fileName);
        fs::remove(g_scratch.Path() / fileName);
    }

    for (const std::string& path : opened) {
        const fs::path p = fs::path(path).lexically_normal();
        if (p.parent_path() != samples.lexically_normal() || p.filename() == ".." || p.filename() == ".")
            Broken("a path outside the Samples folder was opened");
    }

    const bool wellFormed =
        file.size() == images::kCodeplugFileSize &&
        std::equal(images::kCodeplugFileHeader.begin(), images::kCodeplugFileHeader.end(), file.begin());
    const images::CodeplugFileResult wanted = !writeFile   ? images::CodeplugFileResult::FileError1
                                              : wellFormed ? images::CodeplugFileResult::Ok
                                                           : images::CodeplugFileResult::FileError2;
    if (writeFile && opened.size() != 1)
        Broken("the file of the model code was not opened exactly once");
    if (result != wanted)
        Broken("result differs from what the file and the code call for");
    if (result != images::CodeplugFileResult::Ok) {
        if (std::any_of(codeplug.begin(), codeplug.end(), [](std::uint8_t b) { return b != kUntouched; }))
            Broken("a failed load changed the codeplug");
        if (images::CodeplugFileMessage(result).empty())
            Broken("a failure without its message");
        return 0;
    }

    const std::size_t header = images::kCodeplugFileHeader.size();
    for (std::size_t a = 0; a < kCodeplugSize; ++a) {
        bool carried = false;
        for (const auto& [first, last] : kOwnBytes)
            carried =
                carried || (a >= first && a <= last) || (a >= first + kSecondCopy && a <= last + kSecondCopy);
        const bool checksum = a == 0x015F || a == 0x015F + kSecondCopy;
        std::uint8_t want = a + header < file.size() ? file[a + header] : kUntouched;
        if (carried)
            want = pager[a >= kSecondCopy ? a - kSecondCopy : a];
        if (!checksum && codeplug[a] != want)
            Broken("a byte is neither the file's nor the pager's own");
    }
    unsigned sum = 0;
    for (std::size_t a = 0x0100; a <= 0x015E; ++a)
        sum += codeplug[a];
    if (codeplug[0x015F] != static_cast<std::uint8_t>(sum) ||
        codeplug[0x015F + kSecondCopy] != codeplug[0x015F])
        Broken("header-area checksum wrong at 0x015F or 0x3C5F");
    return 0;
}
