/*
 * Prints the journal's last runs as a text table. PrintHistory keeps a rolling window of the last
 * `count` raw lines and parses each with ParseJournalLine. Row turns each parsed run into nine
 * cells, and the columns are aligned to their widest cell, headings included. A missing journal is
 * a normal, empty history; any other read failure goes to stderr with kExitFailed.
 */
#include "tools/upgrade-cli/History.h"

#include "tools/upgrade-cli/CliOptions.h"
#include "tools/upgrade-cli/ExitCodes.h"
#include "tools/upgrade-cli/JournalLine.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <deque>
#include <fstream>
#include <system_error>
#include <vector>

namespace cli {
namespace {

constexpr std::size_t kColumns = 9;
constexpr std::array<const char*, kColumns> kHeadings = {
    "time (UTC)", "port", "USB serial", "model", "firmware", "codeplug", "path", "outcome", "duration"};
constexpr const char* kArrow = " -> ";
constexpr std::int64_t kMsPerSecond = 1000;

std::string Text(const JournalLine& run, const char* key) {
    return TextOf(run, key);
}

// "R01.07 -> R01.08", or one version when nothing changed.
std::string Change(const std::string& before, const std::string& after) {
    // Equal versions print once: R01.07 and R01.07 give "R01.07", two empty ones give "-".
    // Otherwise a missing side becomes "?", so empty and R01.08 give "? -> R01.08".
    if (before == after)
        return before.empty() ? "-" : before;
    return (before.empty() ? "?" : before) + kArrow + (after.empty() ? "?" : after);
}

std::array<std::string, kColumns> Row(const JournalLine& run) {
    const auto orDash = [](const std::string& text) { return text.empty() ? std::string("-") : text; };
    std::string path = orDash(Text(run, "path"));
    if (FlagOf(run, "firmwareSkipped"))
        path = "firmware skipped, " + path;
    std::string outcome = Text(run, "outcome");
    if (const std::string message = Text(run, "message"); !message.empty())
        outcome += " (" + message + ")";
    // Milliseconds are truncated to whole seconds, so 2999 ms shows as "2 s"; a missing duration
    // reads as 0.
    const auto seconds = static_cast<std::int64_t>(NumberOf(run, "durationMs")) / kMsPerSecond;
    return {orDash(Text(run, "time")),
            orDash(Text(run, "port")),
            orDash(Text(run, "usbSerial")),
            orDash(Text(run, "model")),
            Change(Text(run, "firmwareBefore"), Text(run, "firmwareAfter")),
            Change(Text(run, "codeplugBefore"), Text(run, "codeplugAfter")),
            path,
            outcome,
            std::to_string(seconds) + " s"};
}

} // namespace

int PrintHistory(const std::string& path, int count, std::FILE* out) {
    std::ifstream in(path);
    if (!in) {
        // The stream's failure is told apart by errno: a journal not written yet is no error.
        if (errno == ENOENT) {
            std::fprintf(out, "No runs yet (%s does not exist).\n", path.c_str());
            return kExitSucceeded;
        }
        std::fprintf(stderr, "%s: cannot read %s: %s\n", kProgramName, path.c_str(),
                     std::generic_category().message(errno).c_str());
        return kExitFailed;
    }
    std::deque<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
        if (lines.size() > static_cast<std::size_t>(count))
            lines.pop_front();
    }
    std::vector<std::array<std::string, kColumns>> rows;
    rows.push_back({});
    std::copy(kHeadings.begin(), kHeadings.end(), rows.back().begin());
    for (const std::string& line : lines) {
        // Lines that do not parse are dropped after the window is taken, so fewer than `count`
        // rows may show.
        if (const std::optional<JournalLine> run = ParseJournalLine(line))
            rows.push_back(Row(*run));
    }
    std::array<std::size_t, kColumns> widths{};
    for (const auto& row : rows)
        for (std::size_t c = 0; c < kColumns; ++c)
            widths[c] = std::max(widths[c], row[c].size());
    for (const auto& row : rows) {
        std::string text;
        for (std::size_t c = 0; c < kColumns; ++c) {
            text += row[c];
            // Every column but the last is padded to its width plus two spaces; a column of width
            // 10 holding "ttyUSB0" gets five spaces.
            if (c + 1 < kColumns)
                text += std::string(widths[c] - row[c].size() + 2, ' ');
        }
        std::fprintf(out, "%s\n", text.c_str());
    }
    return kExitSucceeded;
}

} // namespace cli
