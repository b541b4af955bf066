#pragma once
// --history: the journal's last runs as a table, newest last.
#include <cstdio>
#include <string>

namespace cli {

// Prints the last `count` runs of the journal at `path` to `out`; returns the exit code. A
// journal that does not exist yet has no runs; lines that are no journal line are left out.
int PrintHistory(const std::string& path, int count, std::FILE* out);

} // namespace cli
