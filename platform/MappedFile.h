#pragma once
// A whole existing file seen as memory. The file is opened, measured and mapped at once and
// unmapped and closed when the object goes away.
#include <cstddef>
#include <span>
#include <string>
#include <system_error>

namespace platform {

class MappedFile {
public:
    enum class Access {
        ReadOnly,    // the view cannot be written
        ReadWrite,   // writes to the view reach the file; the file must be writable
        CopyOnWrite, // writable view of a file opened for reading; writes stay in this process
    };

    MappedFile() = default;
    ~MappedFile();
    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // Maps all of the existing regular file at `path`, replacing whatever this object held. The
    // file is never created. An empty file opens with an empty view, since nothing can be mapped.
    // Anything but a regular file gives std::errc::operation_not_supported.
    std::error_code Open(const std::string& path, Access access);
    void Close();

    bool IsOpen() const { return m_fd >= 0; }
    Access GetAccess() const { return m_access; }
    std::size_t Size() const { return m_size; }
    // The view. A ReadOnly view must not be written: the process would fault.
    std::span<unsigned char> Bytes() const { return {m_data, m_size}; }

private:
    int m_fd = -1;
    unsigned char* m_data = nullptr;
    std::size_t m_size = 0;
    Access m_access = Access::ReadOnly;
};

} // namespace platform
