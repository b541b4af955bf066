/*
 * Prints the run's status lines, progress and messages in one of three styles. The public methods
 * lock one mutex, so output from several threads does not interleave; the *Locked helpers expect
 * that lock to be held. In text style on a terminal, progress is a single bar line redrawn in
 * place. Every other line clears the bar, prints, and then redraws it. Off a terminal, progress is
 * a plain line each time the percentage reaches a new step. JSON style turns everything on stdout
 * into JSON lines, and quiet style drops status and progress.
 */
#include "tools/upgrade-cli/ConsoleOutput.h"
#include "tools/upgrade-cli/TerminalWidth.h"

#include "platform/Clock.h"
#include "run/JsonText.h"

#include <algorithm>
#include <cstdio>

#include <unistd.h>

namespace cli {

// Whether stdout is a terminal is decided once, here. The start time feeds the bar's elapsed
// clock.
CConsoleOutput::CConsoleOutput(OutputStyle style)
    : m_style(style), m_terminal(::isatty(STDOUT_FILENO) == 1), m_startMs(platform::Clock::NowMs()) {}

void CConsoleOutput::ClearBarLocked() {
    if (!m_barDrawn)
        return;
    // "\r" moves to the start of the line and "\033[K" erases to its end, removing the bar without
    // starting a new line.
    std::fputs("\r\033[K", stdout);
    std::fflush(stdout);
    m_barDrawn = false;
}

void CConsoleOutput::DrawBarLocked() {
    if (!m_terminal || !m_barShown || m_style != OutputStyle::Text)
        return;
    // Read every time: the technician may resize the window during a run. One column is left
    // free, so that the line never reaches the edge and wraps.
    const int columns = TerminalColumns() - 1;
    // For example, 125 s elapsed prints as "2:05".
    const std::uint64_t seconds = (platform::Clock::NowMs() - m_startMs) / kMsPerSecond;
    char tail[64];
    std::snprintf(tail, sizeof tail, " %3d%% %llu:%02llu %d blocks", m_percent,
                  static_cast<unsigned long long>(seconds / 60),
                  static_cast<unsigned long long>(seconds % 60), m_blocks);
    std::string line;
    // The bar gets what is left after the tail and its two brackets. When that is less than
    // kSmallestBar, only the tail is shown.
    const int barWidth = columns - static_cast<int>(std::string_view(tail).size()) - 2;
    if (barWidth >= kSmallestBar) {
        // For example, 45% of a 40-column bar fills 18 columns with '#'.
        const int filled = m_percent * barWidth / 100;
        line = "[" + std::string(static_cast<std::size_t>(filled), '#') +
               std::string(static_cast<std::size_t>(barWidth - filled), '.') + "]";
    }
    line += tail;
    // On a very narrow terminal the line is cut to fit. The max keeps the size from going
    // negative.
    if (static_cast<int>(line.size()) > columns)
        line.resize(static_cast<std::size_t>(std::max(columns, 0)));
    std::fprintf(stdout, "\r%s\033[K", line.c_str());
    std::fflush(stdout);
    m_barDrawn = true;
}

void CConsoleOutput::EventLocked(const std::string& json) {
    std::fprintf(stdout, "%s\n", json.c_str());
    std::fflush(stdout);
}

void CConsoleOutput::Event(const std::string& json) {
    // Events are printed only in JSON style, so callers can send them unconditionally.
    if (m_style != OutputStyle::Json)
        return;
    std::lock_guard lock(m_mutex);
    EventLocked(json);
}

void CConsoleOutput::Status(const std::string& text) {
    if (m_style == OutputStyle::Quiet)
        return;
    std::lock_guard lock(m_mutex);
    if (m_style == OutputStyle::Json) {
        EventLocked(CJsonLine().Add("event", "status").Add("text", text).Text());
        return;
    }
    ClearBarLocked();
    std::fprintf(stdout, "%s\n", text.c_str());
    std::fflush(stdout);
    DrawBarLocked();
}

void CConsoleOutput::Progress(int percent) {
    if (m_style == OutputStyle::Quiet)
        return;
    std::lock_guard lock(m_mutex);
    // Values outside 0..100 are clamped before they are drawn or reported.
    m_percent = std::clamp(percent, 0, 100);
    m_barShown = true;
    if (m_style == OutputStyle::Json) {
        EventLocked(
            CJsonLine().Add("event", "progress").Add("percent", m_percent).Add("blocks", m_blocks).Text());
        return;
    }
    if (m_terminal) {
        DrawBarLocked();
        return;
    }
    // A line is printed only when the step number changes, so repeated calls within one step print
    // once. When the step falls, the value is reset so that the new pass prints again.
    const int tenth = m_percent / kProgressLineStep;
    if (tenth < m_lastTenth)
        m_lastTenth = -1; // a new pass starts from the beginning
    if (tenth == m_lastTenth)
        return;
    m_lastTenth = tenth;
    std::fprintf(stdout, "Progress: %d%%\n", tenth * kProgressLineStep);
    std::fflush(stdout);
}

void CConsoleOutput::BlockSent() {
    std::lock_guard lock(m_mutex);
    // The new count appears at the next redraw or progress event.
    ++m_blocks;
    // Redrawn only with the percentage: a line per block would cost more than the block.
}

void CConsoleOutput::ProgressShown(bool shown) {
    std::lock_guard lock(m_mutex);
    if (shown == m_barShown)
        return;
    m_barShown = shown;
    // Resetting the step lets the next pass print from its first step.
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
    // Messages meant for stderr stay plain lines even with --json; only stdout messages become
    // "note" events.
    if (m_style == OutputStyle::Json && !toStderr) {
        EventLocked(CJsonLine().Add("event", "note").Add("text", text).Text());
        return;
    }
    ClearBarLocked();
    std::FILE* out = toStderr ? stderr : stdout;
    std::fprintf(out, "%s\n", text.c_str());
    std::fflush(out);
    DrawBarLocked();
}

} // namespace cli
