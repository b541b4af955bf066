#pragma once
// The tool's side of the pty for the simulator's tests: opens the port, sets it up as the tool
// does, writes hand-built frames and reads answers.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace simtest {

using Bytes = std::vector<std::uint8_t>;

constexpr int kReadTimeoutMs = 3000;

class ToolPort {
public:
    explicit ToolPort(const std::string& path, bool linkSettings = true) {
        m_fd = open(path.c_str(), O_RDWR | O_NOCTTY);
        if (m_fd >= 0 && linkSettings) {
            termios settings{};
            tcgetattr(m_fd, &settings);
            cfmakeraw(&settings);
            cfsetispeed(&settings, B57600);
            cfsetospeed(&settings, B57600);
            settings.c_cflag |= CSTOPB | CLOCAL | CREAD;
            tcsetattr(m_fd, TCSANOW, &settings);
        }
    }
    ~ToolPort() {
        if (m_fd >= 0)
            close(m_fd);
    }
    ToolPort(const ToolPort&) = delete;
    ToolPort& operator=(const ToolPort&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }

    void Write(const Bytes& bytes) {
        ASSERT_EQ(write(m_fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // Reads exactly `count` bytes, or what came before the time-out.
    Bytes Read(std::size_t count) {
        Bytes got;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReadTimeoutMs);
        while (got.size() < count) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            pollfd fd{m_fd, POLLIN, 0};
            if (left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count())) <= 0)
                break;
            std::uint8_t buffer[256];
            const ssize_t n = read(m_fd, buffer, std::min(sizeof buffer, count - got.size()));
            if (n <= 0)
                break;
            got.insert(got.end(), buffer, buffer + n);
        }
        return got;
    }

    Bytes Exchange(const Bytes& request, std::size_t answerSize) {
        Write(request);
        return answerSize == 0 ? Bytes{} : Read(answerSize);
    }

private:
    int m_fd = -1;
};

// Response frame built by the rule: 02 80 code body, low byte of the sum of marker..body, 03.
inline Bytes Response(std::uint8_t code, const Bytes& body = {}) {
    Bytes frame{0x02, 0x80, code};
    frame.insert(frame.end(), body.begin(), body.end());
    unsigned sum = 0;
    for (std::size_t i = 1; i < frame.size(); ++i)
        sum += frame[i];
    frame.push_back(static_cast<std::uint8_t>(sum));
    frame.push_back(0x03);
    return frame;
}

inline const Bytes kAck{0x02, 0x80, 0x06, 0x86, 0x03};
inline const Bytes kRefusal{0x02, 0x80, 0x15, 0x95, 0x03};

} // namespace simtest
