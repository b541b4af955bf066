#pragma once
// How the runner fits its progress to the terminal, for the single run and the station alike.
#include <cstdint>

namespace cli {

inline constexpr int kProgressLineStep = 10; // percent between progress lines off a terminal
inline constexpr int kSmallestBar = 10;      // narrower than this, the bar is left out
inline constexpr std::uint64_t kMsPerSecond = 1000;

// The width of the terminal on standard output, in columns; 80 when it does not say.
int TerminalColumns();

} // namespace cli
