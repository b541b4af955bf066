/*
 * Renders transcript entries as text, one line per entry followed by one indented line per
 * violation, and joins them for the whole run.
 */
#include "tools/pager-sim/Transcript.h"

#include "tools/pager-sim/Frames.h"

#include <cinttypes>
#include <cstdio>

namespace pagersim {

std::string FormatEntry(const TranscriptEntry& entry) {
    const char* direction = entry.direction == Direction::Received ? "RX"
                            : entry.direction == Direction::Sent   ? "TX"
                                                                   : "--";
    char head[48];
    // The time is right-aligned in 10 columns, and "ok " carries a space so both validity marks
    // are three wide.
    std::snprintf(head, sizeof head, "%10" PRIu64 " %s  %s ", entry.timeMs, direction,
                  entry.valid ? "ok " : "BAD");
    std::string line = head + entry.meaning;
    if (!entry.bytes.empty())
        line += ": " + HexBytes(entry.bytes);
    line += '\n';
    for (const auto& violation : entry.violations)
        line += std::string(11, ' ') + "!! " + violation + '\n';
    return line;
}

std::string FormatTranscript(const std::vector<TranscriptEntry>& entries) {
    std::string text;
    for (const auto& entry : entries)
        text += FormatEntry(entry);
    return text;
}

} // namespace pagersim
