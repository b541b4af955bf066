#include "tools/upgrade-cli/ConsoleOutput.h"

#include <algorithm>
#include <cstdio>

#include <unistd.h>

namespace cli {
namespace {

constexpr int kBarWidth = 40;
constexpr int kLineStep = 10; // percent between progress lines off a terminal

} // namespace

CConsoleOutput::CConsoleOutput(bool quiet) : m_quiet(quiet), m_terminal(::isatty(STDOUT_FILENO) == 1) {}

void CConsoleOutput::ClearBarLocked() {
    if (!m_barDrawn)
        return;
    std::fputs("\r\033[K", stdout);
    std::fflush(stdout);
    m_barDrawn = false;
}

void CConsoleOutput::DrawBarLocked() {
    if (!m_terminal || !m_barShown || m_quiet)
        return;
    const int filled = m_percent * kBarWidth / 100;
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(kBarWidth - filled), '.');
    std::fprintf(stdout, "\r[%s] %3d%%", bar.c_str(), m_percent);
    std::fflush(stdout);
    m_barDrawn = true;
}

void CConsoleOutput::Status(const std::string& text) {
    if (m_quiet)
        return;
    std::lock_guard lock(m_mutex);
    ClearBarLocked();
    std::fprintf(stdout, "%s\n", text.c_str());
    std::fflush(stdout);
    DrawBarLocked();
}

void CConsoleOutput::Progress(int percent) {
    if (m_quiet)
        return;
    std::lock_guard lock(m_mutex);
    m_percent = std::clamp(percent, 0, 100);
    m_barShown = true;
    if (m_terminal) {
        DrawBarLocked();
        return;
    }
    const int tenth = m_percent / kLineStep;
    if (tenth < m_lastTenth)
        m_lastTenth = -1; // a new pass starts from the beginning
    if (tenth == m_lastTenth)
        return;
    m_lastTenth = tenth;
    std::fprintf(stdout, "Progress: %d%%\n", tenth * kLineStep);
    std::fflush(stdout);
}

void CConsoleOutput::ProgressShown(bool shown) {
    std::lock_guard lock(m_mutex);
    if (shown == m_barShown)
        return;
    m_barShown = shown;
    m_lastTenth = -1;
    if (!shown && m_barDrawn) {
        // The bar's last state stays on the screen as a line of its own.
        std::fputc('\n', stdout);
        std::fflush(stdout);
        m_barDrawn = false;
    }
}

void CConsoleOutput::Message(const std::string& text, bool toStderr) {
    std::lock_guard lock(m_mutex);
    ClearBarLocked();
    std::FILE* out = toStderr ? stderr : stdout;
    std::fprintf(out, "%s\n", text.c_str());
    std::fflush(out);
    DrawBarLocked();
}

} // namespace cli
