#pragma once
// The simulator's record of a session: every frame received, every answer sent, every protocol
// violation and the notes around them (terminal settings, fault rules firing, unplugging).
//
// Text form, one line per entry, then one line per violation of that entry:
//   <time ms, 10 wide> <RX|TX|--> <ok |BAD> <meaning>[: <bytes in hex>]
//                      !! <violation>
// Time is system milliseconds of the platform clock; RX is a frame from the tool, TX an answer
// of the pager, -- a note. "BAD" marks received bytes that are not a sound frame, or an answer
// that a fault rule spoiled on purpose. For example:
//          0 --  ok  terminal settings: 57600 bps 8N2, raw
//        105 RX  ok  read firmware version: 02 75 70 E5 03
//        107 TX  ok  firmware version R0107: 02 80 71 00 05 52 30 31 30 37 10 03
#include <cstdint>
#include <string>
#include <vector>

namespace pagersim {

enum class Direction { Received, Sent, Note };

struct TranscriptEntry {
    std::uint64_t timeMs = 0;
    Direction direction = Direction::Note;
    std::vector<std::uint8_t> bytes;
    bool valid = true;
    std::string meaning;
    std::vector<std::string> violations;
};

std::string FormatEntry(const TranscriptEntry& entry);
std::string FormatTranscript(const std::vector<TranscriptEntry>& entries);

} // namespace pagersim
