#pragma once
// One upgrade run without a window: the window program's run and its whole chain, its questions
// answered on the terminal, followed through its run observer.
#include "tools/upgrade-cli/CliOptions.h"
#include "tools/upgrade-cli/PortSelection.h"

#include <string>

namespace cli {

class CConsoleOutput;
class CRunLog;
class CInterruptSignal;

// Where each run's journal line goes; a failed write is said once per session.
struct JournalTarget {
    std::string path;
    bool failureReported = false;
};

// Runs the upgrade on the selected cradle and returns the exit code (see ExitCodes.h). Ctrl-C
// ends the run at its next exchange (while the pager is written: a second one within 5 s),
// closes the port and returns kExitStopped. Says what the pager had and has, and appends the
// run to the journal once it has ended.
int RunUpgradeOnce(const PortSelection& selection, CodeplugChoice codeplug, CConsoleOutput& console,
                   CRunLog& log, const CInterruptSignal& interrupt, JournalTarget& journal);

} // namespace cli
