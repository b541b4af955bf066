/*
 * Uses POSIX open, fstat and mmap to give a read-only private mapping of a whole regular file. The
 * object owns the descriptor and the mapping until Close, the destructor or a move hands them on.
 * Open first releases whatever was held and stores its results only after every step has
 * succeeded, so a failed Open leaves the object closed.
 */
#include "platform/MappedFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace platform {
namespace {

Result LastError() {
    // Reads errno straight away, so each caller calls this before its ::close can change errno.
    return Result::Failure("cannot open the file: " + std::generic_category().message(errno));
}

} // namespace

MappedFile::~MappedFile() {
    Close();
}

// The moved-from object is left closed, so its destructor releases nothing.
MappedFile::MappedFile(MappedFile&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_data(std::exchange(other.m_data, nullptr)),
      m_size(std::exchange(other.m_size, 0)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
    // Without this check, a self-move would unmap and close the very file it then keeps.
    if (this != &other) {
        Close();
        m_fd = std::exchange(other.m_fd, -1);
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

Result MappedFile::Open(const std::string& path) {
    Close();
    // O_NONBLOCK keeps a FIFO from stalling the open; it is refused below as not a regular file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return LastError();
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        Result error = LastError();
        ::close(fd);
        return error;
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return Result::Failure("it is not a regular file");
    }
    const auto size = static_cast<std::size_t>(info.st_size);
    unsigned char* data = nullptr;
    // A zero-length mmap fails, so an empty file keeps a null view with size 0. Its descriptor is
    // still stored, so IsOpen is true.
    if (size > 0) {
        void* view = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (view == MAP_FAILED) {
            Result error = LastError();
            ::close(fd);
            return error;
        }
        data = static_cast<unsigned char*>(view);
    }
    m_fd = fd;
    m_data = data;
    m_size = size;
    return {};
}

void MappedFile::Close() {
    // Unmaps with the size recorded by Open, which mmap was given.
    if (m_data != nullptr)
        ::munmap(m_data, m_size);
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_data = nullptr;
    m_size = 0;
}

} // namespace platform
