#pragma once
// The bench station's commands: --all (one round on every cradle present), --all --loop (a round,
// then Enter for the next one) and --watch (a run on every cradle as it is plugged in, until
// Ctrl-C). Each ends with the tally of all its runs and returns the exit code (see ExitCodes.h):
// 3 when the technician stopped it, else 1 when any run did not succeed, else 0.
#include "tools/upgrade-cli/CliOptions.h"

namespace cli {

int StationCommand(const CliOptions& options);

} // namespace cli
