#pragma once
// What the bench station prints while its runs go on at once. On a terminal: a table with a row
// per cradle, redrawn in place by the waiting thread. Otherwise: a line per event, prefixed with
// the cradle's port, each written whole so that the runs' lines never cut into one another.
// Any thread may report; only the waiting thread calls the rest (Redraw, Notice, the rows' start
// and end, the table's end).
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace cli {

class CStationOutput {
public:
    CStationOutput();

    bool Terminal() const { return m_terminal; }
    // A row for the cradle on `port`; returns its number.
    int AddRow(const std::string& port);
    // The row starts over for another run of its cradle, now on `port`.
    void RestartRow(int row, const std::string& port);
    // The row's cradle has gone after its run: the row says so, or a line.
    void Gone(int row);
    // What the run is doing now: the row's status, or a line.
    void Status(int row, const std::string& text);
    // Something learnt about the pager ("model", "firmware", "codeplug"): a column, or a line.
    void Fact(int row, const std::string& key, const std::string& value, const std::string& line);
    void Progress(int row, int percent);
    void ProgressShown(int row, bool shown);
    // A line that only the line output keeps (the table has its final text instead).
    void Line(int row, const std::string& text);
    // The run has ended with `text`: the row's last text, or a line.
    void Ended(int row, const std::string& text);
    // A line of the runner's own on stderr. On a terminal the table makes room for it above
    // itself, so that the next redraw does not write over it.
    void Notice(const std::string& text);
    // Redraws the table when a row changed or a running row's elapsed second did.
    void Redraw();
    // The table's last state, left as it is: the rows are forgotten, and the next row starts a
    // new table under what is printed meanwhile (--loop's prompt).
    void EndTable();
    // The table's last state, then `text` under it; or `text` as the last line.
    void Final(const std::string& text);

private:
    struct Row {
        std::string port;
        std::string model;
        std::string firmware;
        std::string codeplug;
        std::string status;
        std::string lastLine; // the last line written for it (off a terminal)
        int percent = -1;     // no bar
        int lastTenth = -1;
        std::uint64_t startMs = 0;
        std::uint64_t endMs = 0;
        bool ended = false;
        bool gone = false; // its cradle is gone
    };
    void WriteLocked(const std::string& text) const;
    void LineLocked(Row& row, const std::string& text) const;
    std::string RowText(const Row& row, int columns, std::uint64_t nowMs) const;
    void DrawLocked(std::uint64_t nowMs);

    std::mutex m_mutex;
    const bool m_terminal;
    const bool m_noticesOnTable; // stderr is a terminal too: a notice lands where the table is
    std::vector<Row> m_rows;
    bool m_changed = true;
    int m_drawnRows = 0;
    std::uint64_t m_drawnSecond = 0;
};

} // namespace cli
