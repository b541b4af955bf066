#pragma once
// Fault injection: a rule selects request frames and changes how the pager answers them, a given
// number of times. Rules come from the API or from a small text syntax (kFaultRuleSyntax).
#include "tools/pager-sim/PagerModel.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pagersim {

enum class FaultAction {
    Refuse,        // a refusal (0x15) instead of the answer; the command has no effect
    Silence,       // no answer at all; the command has no effect
    WrongChecksum, // the normal answer with its checksum off by one
    Noise,         // noise bytes, then the normal answer, in one write
    Split,         // the normal answer in two parts with a gap between them
    Delay          // the normal answer, later by the rule's time
};

inline constexpr std::uint32_t kDefaultFaultDelayMs = 2500; // beyond the tool's 2000 ms wait
inline constexpr std::uint32_t kDefaultSplitGapMs = 300;    // longer than the tool waits inside a frame
inline const std::vector<std::uint8_t> kDefaultNoise{0x55, 0xAA, 0x00};

struct FaultRule {
    std::uint8_t group = kGroupFirmware;
    std::uint8_t command = kCmdFirmwareVersion;
    std::optional<std::uint16_t> block;   // firmware block number (boot pass: its low byte)
    std::optional<bool> bootBlock;        // only block writes of the boot pass (true) or not (false)
    std::optional<std::uint16_t> address; // codeplug block address
    std::uint32_t nth = 1;                // the first matching occurrence that fires (1-based)
    std::uint32_t count = 1;              // times it fires from there; 0 = every time
    FaultAction action = FaultAction::Refuse;
    std::uint32_t ms = 0;            // Delay: extra time; Split: gap; 0 = the default
    std::vector<std::uint8_t> noise; // Noise: the bytes; empty = kDefaultNoise
};

bool Matches(const FaultRule& rule, const FrameFacts& facts);
const char* ActionName(FaultAction action);
// The rule as text in the syntax below, for the transcript.
std::string RuleText(const FaultRule& rule);

// Parses one rule; on failure returns nothing and says why in `error`.
std::optional<FaultRule> ParseFaultRule(std::string_view text, std::string* error = nullptr);

inline constexpr const char* kFaultRuleSyntax =
    "A fault rule is a comma-separated list of key=value pairs:\n"
    "  cmd=GG:CC       group and command in hex, required (75:62 firmware block write,\n"
    "                  70:02 codeplug block read, ...)\n"
    "  block=N         only the firmware block write of block N (boot pass: the low byte)\n"
    "  boot=1|0        only block writes of the boot pass (1) or of the application pass (0)\n"
    "  addr=N          only the codeplug block read or write of address N\n"
    "  nth=N           fire from the N-th matching frame on (default 1)\n"
    "  count=N         fire N times (default 1; 0 = every matching frame)\n"
    "  action=A        refuse | silence | badsum | noise | split | delay (default refuse)\n"
    "  ms=N            delay: extra time before the answer (default 2500);\n"
    "                  split: gap between the two parts (default 300)\n"
    "  noise=HEX       noise: the bytes sent before the answer (default 55AA00)\n"
    "Numbers are decimal or hex with 0x. Example: cmd=75:62,block=0x0205,nth=2,count=5,action=refuse\n"
    "Only well-formed frames with a good checksum are matched. When several rules match a frame,\n"
    "every one counts the occurrence, and the first one that fires (in the order given) acts.\n";

} // namespace pagersim
