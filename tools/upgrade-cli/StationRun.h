#pragma once
// The bench station: one upgrade run on every cradle present, all at once, each on its own link,
// port and port choice, the preserve question answered from --codeplug.
#include "tools/upgrade-cli/CliOptions.h"
#include "tools/upgrade-cli/CradleList.h"

#include <string>
#include <vector>

namespace cli {

class CInterruptSignal;
class CStationOutput;
struct JournalTarget;

struct StationTally {
    int succeeded = 0;
    int failed = 0;
    int stopped = 0;
    bool interrupted = false; // the technician stopped the round
};

// The transcript file of one cradle: `logFile` with the port before its extension
// (run.log -> run-ttyUSB0.log).
std::string StationLogPath(const std::string& logFile, const std::string& port);

// Runs one round on `cradles` and adds its outcomes to `tally`. Ctrl-C stops every run (while
// any pager is being written: a second one within 5 s) and closes every port. False, with the
// reason in `error`, when a transcript cannot be opened: nothing was sent then.
bool RunStationRound(const std::vector<CradleInfo>& cradles, CodeplugChoice codeplug,
                     const std::string& logFile, CStationOutput& output, const CInterruptSignal& interrupt,
                     JournalTarget& journal, StationTally& tally, std::string* error);

} // namespace cli
