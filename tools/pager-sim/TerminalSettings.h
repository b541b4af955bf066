#pragma once
// The terminal settings of the pty's tool side as the pager finds them when the first byte
// arrives. The link runs at 57600 bps, 8 data bits, no parity, 2 stop bits, and the tool must
// put its port into raw mode; anything else would alter or hold back bytes on a real cradle.
#include <cstdint>
#include <string>
#include <termios.h>
#include <vector>

namespace pagersim {

inline constexpr std::uint32_t kLinkBitsPerSecond = 57600;

struct TerminalSettings {
    std::uint32_t speed = 0;       // bps of the output speed, 0 when not a standard rate
    int dataBits = 8;              // from CSIZE
    int stopBits = 1;              // 2 with CSTOPB
    bool parity = false;           // PARENB
    bool oddParity = false;        // PARODD
    bool canonical = false;        // ICANON
    bool echo = false;             // ECHO
    bool outputProcessing = false; // OPOST
    bool inputTranslation = false; // ICRNL, INLCR, IGNCR or ISTRIP
    bool softwareFlow = false;     // IXON or IXOFF
    bool hardwareFlow = false;     // CRTSCTS
    bool parityCheck = false;      // INPCK
    bool parityMark = false;       // PARMRK
    tcflag_t iflag = 0, oflag = 0, cflag = 0, lflag = 0;
};

TerminalSettings FromTermios(const termios& settings);
// Reads the settings through `fd`; false when the call fails.
bool ReadTerminalSettings(int fd, TerminalSettings& out);
// "57600 bps 8N2, raw" or "9600 bps 8N1, canonical, echo, ..."
std::string DescribeTerminal(const TerminalSettings& settings);
// Every way in which the settings differ from what the link needs; empty when they fit.
std::vector<std::string> TerminalDeviations(const TerminalSettings& settings);

// The settings a freshly plugged USB serial port has: 9600 bps 8N1, canonical with echo.
void ApplyFreshPortSettings(termios& settings);
// What a terminal program with flow control leaves on a port, which keeps it for the next open:
// hardware flow control, XOFF sending, parity checking and marking, speed 0.
void ApplyDirtyPortSettings(termios& settings);

} // namespace pagersim
