/*
 * Turns a termios into the TerminalSettings summary, renders it as one line and lists each way it
 * differs from the link's 57600 bps 8N2 raw setup. FromTermios feeds both DescribeTerminal and
 * TerminalDeviations, so a flag they report must first be decoded there. The two Apply functions
 * change a termios in place to give a port its starting state: the fresh one replaces the control
 * flags outright, the dirty one adds flags on top of what is there.
 */
#include "tools/pager-sim/TerminalSettings.h"

#include <unistd.h>

namespace pagersim {
namespace {
struct SpeedEntry {
    speed_t code;
    std::uint32_t bps;
};
// A speed code missing here, B0 included, leaves speed at 0, which DescribeTerminal prints as
// non-standard and TerminalDeviations reports as a wrong speed.
constexpr SpeedEntry kSpeeds[] = {
    {B50, 50},       {B75, 75},         {B110, 110},       {B134, 134},       {B150, 150},
    {B200, 200},     {B300, 300},       {B600, 600},       {B1200, 1200},     {B1800, 1800},
    {B2400, 2400},   {B4800, 4800},     {B9600, 9600},     {B19200, 19200},   {B38400, 38400},
    {B57600, 57600}, {B115200, 115200}, {B230400, 230400}, {B460800, 460800}, {B921600, 921600},
};

int DataBits(tcflag_t cflag) {
    // CSIZE is masked out first; CS8 and any other value count as 8.
    switch (cflag & CSIZE) {
    case CS5:
        return 5;
    case CS6:
        return 6;
    case CS7:
        return 7;
    default:
        return 8;
    }
}
} // namespace

TerminalSettings FromTermios(const termios& settings) {
    TerminalSettings result;
    // Only the output speed is read; a differing input speed goes unnoticed.
    const speed_t code = cfgetospeed(&settings);
    for (const auto& entry : kSpeeds)
        if (entry.code == code)
            result.speed = entry.bps;
    result.iflag = settings.c_iflag;
    result.oflag = settings.c_oflag;
    result.cflag = settings.c_cflag;
    result.lflag = settings.c_lflag;
    result.dataBits = DataBits(settings.c_cflag);
    result.stopBits = (settings.c_cflag & CSTOPB) ? 2 : 1;
    result.parity = (settings.c_cflag & PARENB) != 0;
    result.oddParity = (settings.c_cflag & PARODD) != 0;
    result.canonical = (settings.c_lflag & ICANON) != 0;
    result.echo = (settings.c_lflag & ECHO) != 0;
    result.outputProcessing = (settings.c_oflag & OPOST) != 0;
    // Any one of the four translations sets the flag, so the report cannot tell which.
    result.inputTranslation = (settings.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP)) != 0;
    result.softwareFlow = (settings.c_iflag & (IXON | IXOFF)) != 0;
    result.hardwareFlow = (settings.c_cflag & CRTSCTS) != 0;
    result.parityCheck = (settings.c_iflag & INPCK) != 0;
    result.parityMark = (settings.c_iflag & PARMRK) != 0;
    return result;
}

bool ReadTerminalSettings(int fd, TerminalSettings& out) {
    termios settings{};
    if (tcgetattr(fd, &settings) != 0)
        return false;
    out = FromTermios(settings);
    return true;
}

std::string DescribeTerminal(const TerminalSettings& s) {
    // Speed 57600 with CS8 and CSTOPB and no mode flags gives "57600 bps 8N2, raw"; an odd-parity
    // 7-bit port gives "...7O1".
    std::string text = (s.speed ? std::to_string(s.speed) : std::string("non-standard")) + " bps " +
                       std::to_string(s.dataBits) + (s.parity ? (s.oddParity ? "O" : "E") : "N") +
                       std::to_string(s.stopBits);
    std::string modes;
    if (s.canonical)
        modes += ", canonical";
    if (s.echo)
        modes += ", echo";
    if (s.outputProcessing)
        modes += ", output processing";
    if (s.inputTranslation)
        modes += ", input translation";
    if (s.softwareFlow)
        modes += ", XON/XOFF";
    if (s.hardwareFlow)
        modes += ", RTS/CTS";
    if (s.parityCheck)
        modes += ", parity check";
    if (s.parityMark)
        modes += ", parity marking";
    // Each mode starts with a comma, so the list joins straight onto the line part.
    return text + (modes.empty() ? ", raw" : modes);
}

std::vector<std::string> TerminalDeviations(const TerminalSettings& s) {
    std::vector<std::string> deviations;
    // A non-standard speed, read as 0, also fails this test.
    if (s.speed != kLinkBitsPerSecond)
        deviations.push_back("terminal speed is not 57600 bps");
    if (s.dataBits != 8)
        deviations.push_back("terminal data bits are not 8");
    if (s.parity)
        deviations.push_back("terminal parity is on");
    // stopBits is only ever 1 or 2, so this text is exact.
    if (s.stopBits != 2)
        deviations.push_back("terminal uses 1 stop bit, not 2");
    if (s.canonical)
        deviations.push_back("terminal is in canonical (line) mode, not raw");
    if (s.echo)
        deviations.push_back("terminal echo is on");
    if (s.outputProcessing)
        deviations.push_back("terminal output processing (OPOST) is on");
    if (s.inputTranslation)
        deviations.push_back("terminal input translation (ICRNL/INLCR/IGNCR/ISTRIP) is on");
    if (s.softwareFlow)
        deviations.push_back("terminal software flow control (IXON/IXOFF) is on");
    if (s.hardwareFlow)
        deviations.push_back("terminal hardware flow control (CRTSCTS) is on");
    if (s.parityCheck)
        deviations.push_back("terminal parity checking (INPCK) is on");
    if (s.parityMark)
        deviations.push_back("terminal parity marking (PARMRK) is on");
    return deviations;
}

void ApplyFreshPortSettings(termios& settings) {
    // Line discipline flags stay as a new tty has them (canonical, echo, CR/NL mapping); only the
    // line itself is set the way a USB serial driver starts a port.
    settings.c_cflag = CS8 | CREAD | HUPCL | CLOCAL;
    cfsetispeed(&settings, B9600);
    cfsetospeed(&settings, B9600);
}

void ApplyDirtyPortSettings(termios& settings) {
    // These are OR-ed in, so whatever the port had stays set as well.
    settings.c_cflag |= CRTSCTS;
    settings.c_iflag |= IXOFF | INPCK | PARMRK;
    // With B0 FromTermios finds no table entry and reports speed 0.
    cfsetispeed(&settings, B0);
    cfsetospeed(&settings, B0);
}

} // namespace pagersim
