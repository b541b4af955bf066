#pragma once
// One serial device opened exclusively, on POSIX termios: raw line settings, a non-blocking read of
// what is queued, a write bounded by a time-out, and a wait for received characters that another
// thread can end at once (Wake) and that a hang-up of the device ends as well.
#include <atomic>
#include <cstdint>
#include <string>
#include <termios.h>

namespace platform {

// Stop-bit and parity codes as callers pass them (the values of the Windows line settings).
inline constexpr std::uint8_t ONESTOPBIT = 0;
inline constexpr std::uint8_t ONE5STOPBITS = 1; // not available here: applying it fails
inline constexpr std::uint8_t TWOSTOPBITS = 2;
inline constexpr std::uint8_t NOPARITY = 0;
inline constexpr std::uint8_t ODDPARITY = 1;
inline constexpr std::uint8_t EVENPARITY = 2;
inline constexpr std::uint8_t MARKPARITY = 3;
inline constexpr std::uint8_t SPACEPARITY = 4;

struct LineSettings {
    std::uint32_t baud = 57600;
    std::uint8_t byteSize = 8; // 5 to 8
    std::uint8_t stopBits = TWOSTOPBITS;
    std::uint8_t parity = NOPARITY;
};

enum class PortOpen {
    Opened,
    NoWakeSignal, // the process is out of descriptors for the wake signal
    Unavailable,  // absent, held by another program, or no access
};

enum class PortWait {
    Input,    // characters are queued
    Woken,    // Wake was called
    HangUp,   // the device went away (unplugged, or the far end of a pseudo-terminal closed)
    TimedOut, // nothing within the time given
    Failed,   // the port is not open
};

class SerialPort {
public:
    SerialPort() = default;
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;
    ~SerialPort();

    // Opens the device for reading and writing, shared with no one: an advisory lock keeps out any
    // other program that honours it (also a second copy of this tool running as root), and the
    // terminal's exclusive mode keeps out every other unprivileged open. The terminal settings
    // found are kept and put back by Close.
    PortOpen Open(const std::string& path);
    bool IsOpen() const { return m_fd >= 0; }

    // Builds the whole line setting from nothing: raw mode, receiver on, modem status ignored, no
    // flow control of either kind, no parity marking, the caller's speed, byte size, stop bits and
    // parity. A USB serial port keeps its settings from one open to the next, so nothing another
    // program left may survive. False when the device refuses a setting or does not report every
    // field back as set.
    bool ApplyLineSettings(const LineSettings& settings);
    // Raises DTR and RTS. True also where the device has no modem lines (a pseudo-terminal).
    bool RaiseModemLines();

    // Drops everything not yet sent and everything received but not read.
    void Purge();
    // Bytes received and not yet read, or -1 when the port cannot say.
    int QueuedBytes() const;
    // Takes up to `maximum` queued bytes without waiting; 0 when none or on failure.
    std::uint32_t Read(std::uint8_t* buffer, std::uint32_t maximum);
    // Writes the bytes, waiting for room at most `timeoutMs` system milliseconds in all (0: no
    // limit); Wake and a hang-up end the wait too. Returns how many were written.
    std::uint32_t Write(const std::uint8_t* buffer, std::uint32_t count, std::uint32_t timeoutMs);

    // Waits at most `ms` system milliseconds (INFINITE: no limit) for received characters; with
    // `wireTime`, `ms` are real milliseconds of the line's own timing, which no clock speeds up.
    PortWait WaitForInput(std::uint32_t ms, bool wireTime = false);
    // Ends every wait of this port, those in progress and all later ones, until the port closes.
    // Any thread may call it while another waits.
    void Wake();

    // True once the device has shown that it is gone: a hang-up, or a write refused because the
    // device is being removed. Stays true until the next Open.
    bool Gone() const { return m_gone.load(); }

    // Puts back the settings the terminal had before Open (HUPCL included, so a previous owner's
    // choice about the modem lines on close holds) and closes the device.
    void Close();

private:
    int m_fd = -1;
    int m_wakeFd = -1;
    termios m_previous{};
    bool m_hasPrevious = false;
    std::atomic<bool> m_gone{false};
};

} // namespace platform
