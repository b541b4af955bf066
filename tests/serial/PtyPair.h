#pragma once
// A pseudo-terminal standing in for the cradle: the channel opens the slave side by its path and
// the test plays the pager on the master side. The test keeps its own slave descriptor, so the
// terminal (and what is queued on it) outlives the channel's opens and closes.
#include "platform/Clock.h"

#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

class PtyPair {
public:
    PtyPair() {
        if (::openpty(&m_master, &m_slave, nullptr, nullptr, nullptr) != 0)
            throw std::runtime_error("openpty failed");
        char name[128];
        if (::ttyname_r(m_slave, name, sizeof name) != 0)
            throw std::runtime_error("ttyname_r failed");
        m_path = name;
    }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;
    ~PtyPair() {
        CloseMaster();
        ::close(m_slave);
    }

    const std::string& Path() const { return m_path; }

    void Write(const std::vector<std::uint8_t>& bytes) const {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(m_master, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                throw std::runtime_error("pty write failed");
            done += static_cast<std::size_t>(n);
        }
    }

    // What the channel wrote: reads until `count` bytes came or `ms` passed without one.
    std::vector<std::uint8_t> Read(std::size_t count, int ms = 2000) const {
        std::vector<std::uint8_t> bytes;
        while (bytes.size() < count) {
            pollfd p{m_master, POLLIN, 0};
            if (::poll(&p, 1, ms) <= 0)
                break;
            std::uint8_t chunk[256];
            const ssize_t n = ::read(m_master, chunk, sizeof chunk);
            if (n <= 0)
                break;
            bytes.insert(bytes.end(), chunk, chunk + n);
        }
        return bytes;
    }

    // Bytes queued for the slave side and not yet read by anyone.
    int QueuedForSlave() const {
        int queued = -1;
        ::ioctl(m_slave, FIONREAD, &queued);
        return queued;
    }

    // Waits (bounded) until `count` bytes are queued for the slave side.
    bool WaitQueued(int count) const {
        for (int i = 0; i < 2000; ++i) {
            if (QueuedForSlave() >= count)
                return true;
            platform::Clock::Sleep(1);
        }
        return false;
    }

    // The settings the slave side ended up with, as the master sees them.
    termios SlaveSettings() const {
        termios t{};
        ::tcgetattr(m_master, &t);
        return t;
    }

    // Settings as another program would have left them on the port.
    bool SetSlaveSettings(const termios& t) const { return ::tcsetattr(m_slave, TCSANOW, &t) == 0; }

    // The pager's end goes away, as when the cradle is unplugged.
    void CloseMaster() {
        if (m_master >= 0)
            ::close(m_master);
        m_master = -1;
    }

private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_path;
};
