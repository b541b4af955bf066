#pragma once
// A whole existing file seen as read-only memory. The file is opened, measured and mapped at once
// and unmapped and closed when the object goes away. The view cannot be written, so a file read
// this way is never changed, whatever the caller does with what it reads.
#include "platform/Result.h"
#include <cstddef>
#include <span>
#include <string>

namespace platform {

class MappedFile {
public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // Maps all of the existing regular file at `path` for reading, replacing whatever this object
    // held. The file is never created. An empty file opens with an empty view, since nothing can
    // be mapped. Anything but a regular file is refused as such.
    Result Open(const std::string& path);
    void Close();

    bool IsOpen() const { return m_fd >= 0; }
    std::size_t Size() const { return m_size; }
    std::span<const unsigned char> Bytes() const { return {m_data, m_size}; }

private:
    int m_fd = -1;
    unsigned char* m_data = nullptr; // mapped PROT_READ: never written through
    std::size_t m_size = 0;
};

} // namespace platform
