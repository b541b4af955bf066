/*
 * Shows the station's runs one row per cradle, under one mutex, since run threads and the waiting
 * thread call in at once. On a terminal, setters only record the row's state and mark it changed,
 * and Redraw repaints the whole table in place with cursor escapes. Off a terminal, each status,
 * fact, progress step and end is written instead as a line "port: text". Output goes straight to
 * the stdout descriptor, past stdio. Notices go to stderr; when both streams are terminals, a
 * notice first erases the table, which is then drawn again below it.
 */
#include "tools/upgrade-cli/StationOutput.h"
#include "tools/upgrade-cli/TerminalWidth.h"

#include "platform/Clock.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include <unistd.h>

namespace cli {
namespace {

// When a progress bar follows, the status is padded or cut to this width.
constexpr std::size_t kStatusWidth = 34;
constexpr const char* kGoneText = "Cradle gone.";
constexpr const char* kGoneMark = "(gone) "; // before an ended row's text

// Cuts or pads to exactly width: "ab" to 4 gives "ab  ".
std::string Padded(std::string text, std::size_t width) {
    if (text.size() > width)
        text.resize(width);
    text.append(width - text.size(), ' ');
    return text;
}

std::string Elapsed(std::uint64_t ms) {
    // Minutes and seconds: 125000 ms gives "2:05"; minutes never wrap into hours.
    const std::uint64_t seconds = ms / kMsPerSecond;
    char text[32];
    std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(seconds / 60),
                  static_cast<unsigned long long>(seconds % 60));
    return text;
}

} // namespace

CStationOutput::CStationOutput()
    : m_terminal(::isatty(STDOUT_FILENO) == 1), m_noticesOnTable(m_terminal && ::isatty(STDERR_FILENO) == 1) {
}

int CStationOutput::AddRow(const std::string& port) {
    std::lock_guard lock(m_mutex);
    Row row;
    row.port = port;
    row.startMs = platform::Clock::NowMs();
    m_rows.push_back(row);
    m_changed = true;
    // Rows leave only through EndTable, so the index returned stays valid until then.
    return static_cast<int>(m_rows.size()) - 1;
}

void CStationOutput::RestartRow(int row, const std::string& port) {
    std::lock_guard lock(m_mutex);
    Row& r = m_rows.at(static_cast<std::size_t>(row));
    // The whole row is reset, so no model, versions, end or gone mark from the last run survive.
    r = Row();
    r.port = port;
    r.startMs = platform::Clock::NowMs();
    m_changed = true;
}

void CStationOutput::Gone(int row) {
    std::lock_guard lock(m_mutex);
    Row& r = m_rows.at(static_cast<std::size_t>(row));
    // Only a mark is set: the status stays, and on a table the mark shows once the row has ended.
    r.gone = true;
    m_changed = true;
    LineLocked(r, kGoneText);
}

// One write() a call: the runs' threads never cut into one another's lines, whatever stdout's
// buffering.
void CStationOutput::WriteLocked(const std::string& text) const {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A zero or failed write drops the rest of the text.
        if (n <= 0)
            return; // nobody reads: the runs go on
        done += static_cast<std::size_t>(n);
    }
}

void CStationOutput::LineLocked(Row& row, const std::string& text) const {
    // On a terminal the table shows the state, so no line is written and lastLine stays as it was.
    if (m_terminal)
        return;
    WriteLocked(row.port + ": " + text + "\n");
    // lastLine lets Ended skip repeating the text just written.
    row.lastLine = text;
}

void CStationOutput::Status(int row, const std::string& text) {
    std::lock_guard lock(m_mutex);
    Row& r = m_rows.at(static_cast<std::size_t>(row));
    r.status = text;
    m_changed = true;
    LineLocked(r, text);
}

void CStationOutput::Fact(int row, const std::string& key, const std::string& value,
                          const std::string& line) {
    std::lock_guard lock(m_mutex);
    Row& r = m_rows.at(static_cast<std::size_t>(row));
    (key == "model" ? r.model : key == "firmware" ? r.firmware : r.codeplug) = value;
    m_changed = true;
    LineLocked(r, line);
}

void CStationOutput::Progress(int row, int percent) {
    std::lock_guard lock(m_mutex);
    Row& r = m_rows.at(static_cast<std::size_t>(row));
    // Out-of-range percentages are clamped before they reach both the bar and the lines.
    const int clamped = std::clamp(percent, 0, 100);
    if (clamped != r.percent)
        m_changed = true;
    r.percent = clamped;
    // Lines come only at multiples of kProgressLineStep: the step a percentage falls in is written
    // once, when first reached.
    const int tenth = clamped / kProgressLineStep;
    // A drop, as when a new pass restarts near 0, resets the step so that pass's lines are written
    // again.
    if (tenth < r.lastTenth)
        r.lastTenth = -1; // a new pass starts from the beginning
    if (tenth == r.lastTenth)
        return;
    r.lastTenth = tenth;
    LineLocked(r, "Progress: " + std::to_string(tenth * kProgressLineStep) + "%");
}

void CStationOutput::ProgressShown(int row, bool shown) {
    std::lock_guard lock(m_mutex);
    Row& r = m_rows.at(static_cast<std::size_t>(row));
    // Resetting the step lets the next progress write its line again; hiding also removes the bar.
    r.lastTenth = -1;
    if (!shown) {
        r.percent = -1;
        m_changed = true;
    }
}

void CStationOutput::Line(int row, const std::string& text) {
    std::lock_guard lock(m_mutex);
    LineLocked(m_rows.at(static_cast<std::size_t>(row)), text);
}

void CStationOutput::Ended(int row, const std::string& text) {
    std::lock_guard lock(m_mutex);
    Row& r = m_rows.at(static_cast<std::size_t>(row));
    r.ended = true;
    r.endMs = platform::Clock::NowMs();
    r.status = text;
    // -1 removes the bar, so the ended row shows only its text.
    r.percent = -1;
    m_changed = true;
    // The ending message was its line already, unless the runner had more to say after it.
    if (text != r.lastLine)
        LineLocked(r, text);
}

std::string CStationOutput::RowText(const Row& row, int columns, std::uint64_t nowMs) const {
    // Fixed columns of 8, 9, 10, 10 and 6 characters open the row; an unknown value shows as "-".
    std::string text = Padded(row.port, 8) + Padded(row.model.empty() ? "-" : row.model, 9) +
                       Padded("fw " + (row.firmware.empty() ? std::string("-") : row.firmware), 10) +
                       Padded("cp " + (row.codeplug.empty() ? std::string("-") : row.codeplug), 10) +
                       Padded(Elapsed((row.ended ? row.endMs : nowMs) - row.startMs), 6);
    // Ended rows, and rows with hidden progress, show their text unpadded after the columns, led
    // by the gone mark when the cradle left.
    if (row.ended || row.percent < 0) {
        text += (row.gone ? kGoneMark : "") + row.status;
    } else {
        text += Padded(row.status, kStatusWidth) + " ";
        char percent[8];
        std::snprintf(percent, sizeof percent, " %3d%%", row.percent);
        // The bar gets the width left after its two brackets and the five-character percentage.
        // Below kSmallestBar it is left out and only the percentage is shown.
        const int barWidth = columns - static_cast<int>(text.size()) - 2 - 5;
        if (barWidth >= kSmallestBar) {
            // Integer scaling: 45% of a 20-column bar fills 9.
            const int filled = row.percent * barWidth / 100;
            text += "[" + std::string(static_cast<std::size_t>(filled), '#') +
                    std::string(static_cast<std::size_t>(barWidth - filled), '.') + "]";
        }
        text += percent;
    }
    // Whatever the bar, the row is cut to the columns so it never wraps.
    if (static_cast<int>(text.size()) > columns)
        text.resize(static_cast<std::size_t>(std::max(columns, 0)));
    return text;
}

void CStationOutput::DrawLocked(std::uint64_t nowMs) {
    // Read every time: the window may be resized during a round. One column stays free, so that
    // a row never reaches the edge and wraps, which would break the cursor arithmetic.
    const int columns = TerminalColumns() - 1;
    std::string screen;
    if (m_drawnRows > 0)
        screen += "\033[" + std::to_string(m_drawnRows) + "A";
    for (const Row& row : m_rows)
        screen += "\r\033[K" + RowText(row, columns, nowMs) + "\n";
    // The whole table goes out in one write.
    WriteLocked(screen);
    m_drawnRows = static_cast<int>(m_rows.size());
    // The second remembered here lets Redraw repaint once a second while runs go, for the elapsed
    // times.
    m_drawnSecond = nowMs / kMsPerSecond;
    m_changed = false;
}

void CStationOutput::Redraw() {
    if (!m_terminal)
        return;
    std::lock_guard lock(m_mutex);
    const std::uint64_t nowMs = platform::Clock::NowMs();
    const bool running = std::any_of(m_rows.begin(), m_rows.end(), [](const Row& r) { return !r.ended; });
    // Repaints only when something changed or, with a run still going, the clock's second has
    // moved on.
    if (m_changed || (running && nowMs / kMsPerSecond != m_drawnSecond))
        DrawLocked(nowMs);
}

void CStationOutput::Notice(const std::string& text) {
    std::lock_guard lock(m_mutex);
    if (m_noticesOnTable && m_drawnRows > 0) {
        // Up to the table's first row, cleared to the end of the screen: the notice takes its
        // place and the table is drawn again under it.
        WriteLocked("\033[" + std::to_string(m_drawnRows) + "A\r\033[J");
        // With the table off screen, the next draw starts fresh under the notice instead of moving
        // up.
        m_drawnRows = 0;
        m_changed = true;
    }
    const std::string line = text + "\n";
    (void)!::write(STDERR_FILENO, line.data(), line.size());
}

void CStationOutput::EndTable() {
    std::lock_guard lock(m_mutex);
    // The table is drawn a last time so the round's ends stay on screen. The rows are then
    // dropped, so the next round's indices start from 0 in a new table below.
    if (m_terminal && !m_rows.empty())
        DrawLocked(platform::Clock::NowMs());
    m_rows.clear();
    m_drawnRows = 0;
    m_changed = true;
}

void CStationOutput::Final(const std::string& text) {
    std::lock_guard lock(m_mutex);
    if (m_terminal)
        DrawLocked(platform::Clock::NowMs());
    WriteLocked(text + "\n");
}

} // namespace cli
