#pragma once
// The command-line runner's exit codes: scripts on a repair bench branch on them.
namespace cli {

inline constexpr int kExitSucceeded = 0; // the run reached its normal end (or --list, --check passed)
inline constexpr int kExitFailed = 1;    // a failure message or the codeplug-version warning ended it
inline constexpr int kExitUsage = 2;     // the command line, or what it needs from the terminal, is wrong
inline constexpr int kExitStopped = 3;   // the technician stopped it (choice cancelled, Ctrl-C)

} // namespace cli
