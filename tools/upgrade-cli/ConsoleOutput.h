#pragma once
// What the runner prints while a run goes on: status texts as lines, progress as a bar redrawn in
// place on a terminal (a line per 10% otherwise), messages on stdout or stderr; with --json one
// JSON object a line on stdout instead. Any thread may call it; lines never interleave.
#include <cstdint>
#include <mutex>
#include <string>

namespace cli {

enum class OutputStyle {
    Text,  // status texts, progress and messages
    Quiet, // messages only
    Json,  // events as JSON lines on stdout; stderr keeps the error lines
};

class CConsoleOutput {
public:
    explicit CConsoleOutput(OutputStyle style);

    void Status(const std::string& text);
    void Progress(int percent);
    void ProgressShown(bool shown);
    // A block write went out: counted on the bar.
    void BlockSent();
    // A line on stderr (errors, warnings, the runner's own notes) or stdout. With --json a line
    // for stdout becomes a "note" event; one for stderr stays there.
    void Message(const std::string& text, bool toStderr);
    // A JSON event line (with --json only; nothing otherwise).
    void Event(const std::string& json);
    bool Json() const { return m_style == OutputStyle::Json; }

private:
    void ClearBarLocked();
    void DrawBarLocked();
    void EventLocked(const std::string& json);

    std::mutex m_mutex;
    const OutputStyle m_style;
    const bool m_terminal; // stdout is a terminal: the bar is redrawn in place
    bool m_barShown = false;
    bool m_barDrawn = false;
    int m_percent = 0;
    int m_lastTenth = -1; // the last 10% step printed as a line
    int m_blocks = 0;
    std::uint64_t m_startMs = 0;
};

} // namespace cli
