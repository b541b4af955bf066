#pragma once
// What the runner prints while a run goes on: status texts as lines, progress as a bar redrawn in
// place on a terminal (a line per 10% otherwise), messages on stdout or stderr. Any thread may
// call it; lines never interleave.
#include <mutex>
#include <string>

namespace cli {

class CConsoleOutput {
public:
    // `quiet`: status texts and progress are left out; messages are always printed.
    explicit CConsoleOutput(bool quiet);

    void Status(const std::string& text);
    void Progress(int percent);
    void ProgressShown(bool shown);
    // A line on stderr (errors, warnings, the runner's own notes) or stdout.
    void Message(const std::string& text, bool toStderr);

private:
    void ClearBarLocked();
    void DrawBarLocked();

    std::mutex m_mutex;
    const bool m_quiet;
    const bool m_terminal; // stdout is a terminal: the bar is redrawn in place
    bool m_barShown = false;
    bool m_barDrawn = false;
    int m_percent = 0;
    int m_lastTenth = -1; // the last 10% step printed as a line
};

} // namespace cli
