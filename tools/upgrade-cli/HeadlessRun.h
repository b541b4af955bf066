#pragma once
// One upgrade run without a window: the window program's upgrade dialog and its whole chain, on
// the calling thread's Qt loop (a QApplication must exist), followed through its run observer.
#include "tools/upgrade-cli/CliOptions.h"
#include "tools/upgrade-cli/PortSelection.h"

namespace cli {

class CConsoleOutput;
class CRunLog;
class CInterruptSignal;

// Runs the upgrade on the selected cradle and returns the exit code (see ExitCodes.h). Ctrl-C
// ends the run at its next exchange, closes the port and returns kExitStopped.
int RunUpgradeOnce(const PortSelection& selection, CodeplugChoice codeplug, CConsoleOutput& console,
                   CRunLog& log, const CInterruptSignal& interrupt);

} // namespace cli
