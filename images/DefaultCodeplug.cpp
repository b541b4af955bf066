/*
 * Builds the codeplug to write to a pager from the default file of its model code.
 * LoadDefaultCodeplugFile refuses an unusable model code and opens the file without blocking. It
 * accepts only a regular file of exactly kCodeplugFileSize bytes that starts with the fixed
 * header. It then copies the bytes after the header into the codeplug, puts back the pager's own
 * ranges at both copies, and renews the checksum at both copies. CheckDefaultCodeplugFile sends a
 * chosen file through the same steps with an all-zero pager codeplug.
 */
#include "images/DefaultCodeplug.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace images {
namespace {

constexpr std::size_t kDataOffset = kCodeplugFileHeader.size();      // file offset of address 0
// 0x4000 less the 48-character header is 0x3FD0 bytes, so addresses 0x3FD0 to 0x3FFF of the output
// keep what codeplug already held.
constexpr std::size_t kDataLength = kCodeplugFileSize - kDataOffset; // addresses 0x0000 to 0x3FCF
// The distance from a byte to its second copy: 0x0110 is mirrored at 0x3C10.
constexpr std::size_t kSecondCopyOffset = 0x3B00;

struct SAddressRange {
    std::size_t first;
    std::size_t last;
};
// The pager's own bytes, which the default file must not replace.
constexpr std::array<SAddressRange, 2> kCarriedOver{{{0x0110, 0x0119}, {0x013F, 0x0149}}};
constexpr SAddressRange kChecksummed{0x0100, 0x015E};
constexpr std::size_t kChecksumAddress = 0x015F;

// Owns one descriptor and closes it when the scope ends, on every return path. Copying is deleted,
// so the descriptor is never closed twice.
class CFileDescriptor {
public:
    explicit CFileDescriptor(int fd) : m_fd(fd) {}
    ~CFileDescriptor() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    CFileDescriptor(const CFileDescriptor&) = delete;
    CFileDescriptor& operator=(const CFileDescriptor&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

// Reads up to buffer.size() bytes; fewer only at the end of the file. -1 on a read error.
long ReadFully(int fd, std::span<std::uint8_t> buffer) {
    std::size_t done = 0;
    // read may return fewer bytes than asked for. The loop goes on until the buffer is full, the
    // file ends (0) or an error occurs, and it retries a call that a signal interrupted.
    while (done < buffer.size()) {
        const ssize_t got = ::read(fd, buffer.data() + done, buffer.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<long>(done);
}

} // namespace

std::string_view CodeplugFileMessage(CodeplugFileResult result) {
    switch (result) {
    case CodeplugFileResult::FileError1:
        return kFileError1Text;
    case CodeplugFileResult::FileError2:
        return kFileError2Text;
    case CodeplugFileResult::Ok:
        break;
    }
    // Ok, and any value outside the enum, give an empty view.
    return {};
}

std::string ModelCodeOf(std::span<const std::uint8_t, kCodeplugSize> pagerCodeplug) {
    const auto code = pagerCodeplug.subspan(kModelCodeAddress, kModelCodeLength);
    return std::string(code.begin(), code.end());
}

bool IsUsableModelCode(std::string_view modelCode) {
    return modelCode.size() == kModelCodeLength &&
           std::all_of(modelCode.begin(), modelCode.end(), [](char c) { return c >= 0x20 && c <= 0x7E; }) &&
           modelCode.find_first_of("/\\") == std::string_view::npos &&
           modelCode.find("..") == std::string_view::npos;
}

CodeplugFileResult LoadDefaultCodeplugFile(const std::filesystem::path& samplesDir,
                                           std::string_view modelCode,
                                           std::span<const std::uint8_t, kCodeplugSize> pagerCodeplug,
                                           std::span<std::uint8_t, kCodeplugSize> codeplug) {
    if (!IsUsableModelCode(modelCode))
        return CodeplugFileResult::FileError1;
    // The name has passed IsUsableModelCode, so the path cannot leave samplesDir.
    const std::filesystem::path path = samplesDir / (std::string(modelCode) + kCodeplugFileExtension);
    // O_NONBLOCK: a FIFO in its place must not hang the run; it is refused as not a regular file.
    const CFileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat info {};
    // fstat runs on the open descriptor, so it checks the file that was opened rather than
    // whatever the path names later.
    if (file.Get() < 0 || ::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode))
        return CodeplugFileResult::FileError1;

    // One byte more than a whole file, to tell a longer file from an exact one.
    auto content = std::make_unique<std::uint8_t[]>(kCodeplugFileSize + 1);
    // A read of 16385 bytes means a longer file, and anything below 16384 means a shorter one.
    // Either case gives FileError2, as does a header mismatch.
    const long got = ReadFully(file.Get(), {content.get(), kCodeplugFileSize + 1});
    if (got != static_cast<long>(kCodeplugFileSize) ||
        !std::equal(kCodeplugFileHeader.begin(), kCodeplugFileHeader.end(), content.get()))
        return CodeplugFileResult::FileError2;

    // codeplug is written only after every check has passed, so a failure leaves it as it was.
    std::copy_n(content.get() + kDataOffset, kDataLength, codeplug.begin());
    // The pager's bytes are copied before the sum is taken, so the checksum covers them.
    for (const SAddressRange& range : kCarriedOver)
        for (std::size_t a = range.first; a <= range.last; ++a) {
            codeplug[a] = pagerCodeplug[a];
            codeplug[a + kSecondCopyOffset] = pagerCodeplug[a];
        }
    unsigned sum = 0;
    for (std::size_t a = kChecksummed.first; a <= kChecksummed.last; ++a)
        sum += codeplug[a];
    // Only the low 8 bits of the sum are kept: a sum of 0x1234 stores 0x34.
    codeplug[kChecksumAddress] = static_cast<std::uint8_t>(sum);
    codeplug[kChecksumAddress + kSecondCopyOffset] = static_cast<std::uint8_t>(sum);
    return CodeplugFileResult::Ok;
}

CodeplugFileResult CheckDefaultCodeplugFile(const std::filesystem::path& file) {
    if (file.extension() != kCodeplugFileExtension)
        return CodeplugFileResult::FileError1;
    // With a blank pager the carried-over ranges come out as zeros, and the model code comes from
    // the file's stem.
    const std::vector<std::uint8_t> blankPager(kCodeplugSize, 0);
    std::vector<std::uint8_t> codeplug(kCodeplugSize);
    return LoadDefaultCodeplugFile(
        file.parent_path(), file.stem().string(),
        std::span<const std::uint8_t, kCodeplugSize>(blankPager.data(), kCodeplugSize),
        std::span<std::uint8_t, kCodeplugSize>(codeplug.data(), kCodeplugSize));
}

} // namespace images
