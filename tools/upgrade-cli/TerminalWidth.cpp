/*
 * Asks the terminal on standard output for its column count, falling back to 80 when the ioctl
 * fails or reports zero.
 */
#include "tools/upgrade-cli/TerminalWidth.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace cli {

namespace {
constexpr int kDefaultColumns = 80;
}

int TerminalColumns() {
    winsize size{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return kDefaultColumns;
}

} // namespace cli
