#pragma once
// --check: what would stop a run, or spoil it, on this machine, each finding with its fix.
#include <cstdio>
#include <string>

namespace cli {

// Prints one line per item (with the fix under it when the item is not fine) to `out`. `port` is
// --port's value or empty. True when a run could start.
bool RunPreflight(const std::string& port, std::FILE* out);

} // namespace cli
