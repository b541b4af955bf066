#include "platform/SerialPort.h"

#include "platform/Clock.h"
#include "platform/Event.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace platform {
namespace {

struct SpeedCode {
    std::uint32_t baud;
    speed_t code;
};

constexpr std::array kSpeeds{
    SpeedCode{50, B50},           SpeedCode{75, B75},           SpeedCode{110, B110},
    SpeedCode{134, B134},         SpeedCode{150, B150},         SpeedCode{200, B200},
    SpeedCode{300, B300},         SpeedCode{600, B600},         SpeedCode{1200, B1200},
    SpeedCode{1800, B1800},       SpeedCode{2400, B2400},       SpeedCode{4800, B4800},
    SpeedCode{9600, B9600},       SpeedCode{19200, B19200},     SpeedCode{38400, B38400},
    SpeedCode{57600, B57600},     SpeedCode{115200, B115200},   SpeedCode{230400, B230400},
    SpeedCode{460800, B460800},   SpeedCode{500000, B500000},   SpeedCode{576000, B576000},
    SpeedCode{921600, B921600},   SpeedCode{1000000, B1000000}, SpeedCode{1152000, B1152000},
    SpeedCode{1500000, B1500000}, SpeedCode{2000000, B2000000},
};

bool SpeedFor(std::uint32_t baud, speed_t& code) {
    for (const SpeedCode& s : kSpeeds) {
        if (s.baud == baud) {
            code = s.code;
            return true;
        }
    }
    return false;
}

bool SizeFlag(std::uint8_t byteSize, tcflag_t& flag) {
    switch (byteSize) {
    case 5:
        flag = CS5;
        return true;
    case 6:
        flag = CS6;
        return true;
    case 7:
        flag = CS7;
        return true;
    case 8:
        flag = CS8;
        return true;
    default:
        return false;
    }
}

bool ParityFlags(std::uint8_t parity, tcflag_t& flags) {
    switch (parity) {
    case NOPARITY:
        flags = 0;
        return true;
    case ODDPARITY:
        flags = PARENB | PARODD;
        return true;
    case EVENPARITY:
        flags = PARENB;
        return true;
    case MARKPARITY:
        flags = PARENB | PARODD | CMSPAR;
        return true;
    case SPACEPARITY:
        flags = PARENB | CMSPAR;
        return true;
    default:
        return false;
    }
}

constexpr tcflag_t kParityMask = PARENB | PARODD | CMSPAR;

// ppoll with a span in system milliseconds (INFINITE: no limit), retried after signals. A span of
// wire time (the line's own timing) is real time whatever the clock's speed.
int PollFor(pollfd* fds, nfds_t count, std::uint32_t ms, bool wireTime = false) {
    if (ms == INFINITE) {
        int rc;
        do {
            rc = ::ppoll(fds, count, nullptr, nullptr);
        } while (rc < 0 && errno == EINTR);
        return rc;
    }
    if (wireTime) {
        timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1'000'000};
        int rc;
        do {
            rc = ::ppoll(fds, count, &ts, nullptr);
        } while (rc < 0 && errno == EINTR);
        return rc;
    }
    const std::uint64_t deadline = Clock::NowMs() + ms;
    std::uint32_t left = ms;
    for (;;) {
        const auto real = Clock::RealDuration(left);
        timespec ts{static_cast<time_t>(real.count() / 1'000'000'000),
                    static_cast<long>(real.count() % 1'000'000'000)};
        const int rc = ::ppoll(fds, count, &ts, nullptr);
        if (rc >= 0 || errno != EINTR)
            return rc;
        const std::uint64_t now = Clock::NowMs();
        if (now >= deadline)
            return 0;
        left = static_cast<std::uint32_t>(deadline - now);
    }
}

} // namespace

SerialPort::~SerialPort() {
    Close();
}

PortOpen SerialPort::Open(const std::string& path) {
    Close();
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wakeFd < 0)
        return PortOpen::NoWakeSignal;

    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        Close();
        return PortOpen::Unavailable;
    }
    // The lock comes first: when it fails, the exclusive mode that the holder set stays untouched.
    // Exclusive mode does not stop a privileged second open, the lock does.
    if (!::isatty(fd) || ::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ioctl(fd, TIOCEXCL) != 0) {
        ::close(fd);
        Close();
        return PortOpen::Unavailable;
    }
    m_fd = fd;
    m_hasPrevious = ::tcgetattr(fd, &m_previous) == 0;
    m_gone.store(false);
    return PortOpen::Opened;
}

bool SerialPort::ApplyLineSettings(const LineSettings& settings) {
    speed_t speed;
    tcflag_t size;
    tcflag_t parity;
    if (m_fd < 0 || !SpeedFor(settings.baud, speed) || !SizeFlag(settings.byteSize, size) ||
        !ParityFlags(settings.parity, parity))
        return false;
    if (settings.stopBits != ONESTOPBIT && settings.stopBits != TWOSTOPBITS)
        return false;

    // Only the line discipline number is taken over; every flag is chosen here. cfmakeraw would
    // leave CRTSCTS, IXOFF and INPCK as another program set them, and the bridge's driver programs
    // those into the chip: with CTS flow control left on, the first write waits for ever.
    termios t{};
    if (::tcgetattr(m_fd, &t) != 0)
        return false;
    const cc_t discipline = t.c_line;
    t = termios{};
    t.c_line = discipline;
    t.c_cflag = CREAD | CLOCAL | size | parity | (settings.stopBits == TWOSTOPBITS ? CSTOPB : 0);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (::cfsetispeed(&t, speed) != 0 || ::cfsetospeed(&t, speed) != 0)
        return false;
    if (::tcsetattr(m_fd, TCSANOW, &t) != 0)
        return false;

    // tcsetattr succeeds when any one of the changes took, so every field the link relies on is
    // read back.
    termios back{};
    if (::tcgetattr(m_fd, &back) != 0)
        return false;
    constexpr tcflag_t kInputChecked =
        IXON | IXOFF | IXANY | INPCK | PARMRK | ISTRIP | IGNCR | ICRNL | INLCR | BRKINT | IGNPAR;
    constexpr tcflag_t kControlChecked = CSIZE | CSTOPB | kParityMask | CLOCAL | CREAD | CRTSCTS;
    constexpr tcflag_t kLocalChecked = ICANON | ECHO | ECHONL | ISIG | IEXTEN;
    return (back.c_iflag & kInputChecked) == 0 && (back.c_oflag & OPOST) == 0 &&
           (back.c_cflag & kControlChecked) == (t.c_cflag & kControlChecked) &&
           (back.c_lflag & kLocalChecked) == 0 && back.c_cc[VMIN] == 0 && back.c_cc[VTIME] == 0 &&
           ::cfgetispeed(&back) == speed && ::cfgetospeed(&back) == speed;
}

bool SerialPort::RaiseModemLines() {
    if (m_fd < 0)
        return false;
    const int lines = TIOCM_DTR | TIOCM_RTS;
    if (::ioctl(m_fd, TIOCMBIS, &lines) == 0)
        return true;
    // A pseudo-terminal has no modem lines to raise.
    return errno == ENOTTY || errno == EINVAL;
}

void SerialPort::Purge() {
    if (m_fd >= 0)
        ::tcflush(m_fd, TCIOFLUSH);
}

int SerialPort::QueuedBytes() const {
    int queued = 0;
    if (m_fd < 0 || ::ioctl(m_fd, FIONREAD, &queued) != 0)
        return -1;
    return queued;
}

std::uint32_t SerialPort::Read(std::uint8_t* buffer, std::uint32_t maximum) {
    if (m_fd < 0 || maximum == 0)
        return 0;
    ssize_t n;
    do {
        n = ::read(m_fd, buffer, maximum);
    } while (n < 0 && errno == EINTR);
    return n > 0 ? static_cast<std::uint32_t>(n) : 0;
}

std::uint32_t SerialPort::Write(const std::uint8_t* buffer, std::uint32_t count, std::uint32_t timeoutMs) {
    if (m_fd < 0)
        return 0;
    const std::uint64_t deadline = Clock::NowMs() + timeoutMs;
    std::uint32_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(m_fd, buffer + done, count - done);
        if (n > 0) {
            done += static_cast<std::uint32_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN) {
            // A device being unplugged refuses writes before its hang-up shows.
            if (errno == EIO || errno == ENODEV || errno == ENXIO)
                m_gone.store(true);
            break;
        }

        std::uint32_t wait = INFINITE;
        if (timeoutMs != 0) {
            const std::uint64_t now = Clock::NowMs();
            if (now >= deadline)
                break;
            wait = static_cast<std::uint32_t>(deadline - now);
        }
        pollfd fds[2] = {{m_fd, POLLOUT, 0}, {m_wakeFd, POLLIN, 0}};
        const int rc = PollFor(fds, 2, wait);
        if (rc > 0 && (fds[0].revents & (POLLHUP | POLLERR)) != 0)
            m_gone.store(true);
        if (rc <= 0 || fds[1].revents != 0 || (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
            break;
    }
    return done;
}

PortWait SerialPort::WaitForInput(std::uint32_t ms, bool wireTime) {
    if (m_fd < 0 || m_wakeFd < 0)
        return PortWait::Failed;
    pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
    const int rc = PollFor(fds, 2, ms, wireTime);
    if (rc < 0)
        return PortWait::Failed;
    if (rc == 0)
        return PortWait::TimedOut;
    if (fds[1].revents != 0)
        return PortWait::Woken;
    if ((fds[0].revents & POLLNVAL) != 0)
        return PortWait::Failed;
    // A hung-up device stays "ready" for good; callers take what is still queued and stop waiting.
    if ((fds[0].revents & (POLLHUP | POLLERR)) != 0) {
        m_gone.store(true);
        return PortWait::HangUp;
    }
    return PortWait::Input;
}

void SerialPort::Wake() {
    if (m_wakeFd >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_wakeFd, &one, sizeof one);
    }
}

void SerialPort::Close() {
    if (m_fd >= 0) {
        // On a device already gone this fails, which is as well.
        if (m_hasPrevious)
            ::tcsetattr(m_fd, TCSANOW, &m_previous);
        m_hasPrevious = false;
        // Exclusive mode belongs to the terminal, not to this descriptor: left set, it would keep
        // every later open out while anyone else still holds the terminal.
        ::ioctl(m_fd, TIOCNXCL);
        ::close(m_fd); // also releases the lock
        m_fd = -1;
    }
    if (m_wakeFd >= 0) {
        ::close(m_wakeFd);
        m_wakeFd = -1;
    }
}

} // namespace platform
