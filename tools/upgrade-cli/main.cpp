// corvane-upgrade-cli: the upgrade run of the window program, from a terminal or a script.
#include "images/SamplesDir.h"
#include "run/RunJournal.h"
#include "run/RunRecord.h"
#include "tools/upgrade-cli/CliOptions.h"
#include "tools/upgrade-cli/ConsoleOutput.h"
#include "tools/upgrade-cli/CradleList.h"
#include "tools/upgrade-cli/ExitCodes.h"
#include "tools/upgrade-cli/HeadlessRun.h"
#include "tools/upgrade-cli/History.h"
#include "tools/upgrade-cli/InterruptSignal.h"
#include "tools/upgrade-cli/Preflight.h"
#include "tools/upgrade-cli/RunLog.h"
#include "tools/upgrade-cli/StationCommand.h"
#include "tools/upgrade-cli/TerminalPrompt.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace cli;

namespace {

constexpr const char* kNextPagerPrompt = "Put the next pager in the cradle and press Enter (Ctrl-D ends): ";

// Usage problems go to stderr with the program name and end with their own exit code, so scripts
// can tell bad arguments from failed runs.
int UsageError(const std::string& problem) {
    std::fprintf(stderr, "%s: %s (see --help)\n", kProgramName, problem.c_str());
    return kExitUsage;
}

// Prints one tab-separated line per cradle on stdout: port, description, serial number ("-" when
// there is none) and device path. Finding no cradle is reported on stderr but still succeeds.
int ListCradlesCommand() {
    std::vector<CradleInfo> cradles;
    std::string error;
    if (!ListCradles(cradles, &error)) {
        std::fprintf(stderr, "%s: %s\n", kProgramName, error.c_str());
        return kExitFailed;
    }
    if (cradles.empty())
        std::fprintf(stderr, "%s: no cradle found\n", kProgramName);
    for (const CradleInfo& cradle : cradles)
        std::printf("%s\t%s\t%s\t%s\n", cradle.port.c_str(), cradle.description.c_str(),
                    cradle.serialNumber.empty() ? "-" : cradle.serialNumber.c_str(),
                    cradle.devicePath.c_str());
    return kExitSucceeded;
}

// One run, or with --loop one run per pager until Ctrl-D.
int UpgradeCommand(const CliOptions& options) {
    CRunLog log;
    // A log file that cannot be opened is treated as a usage error, before any cradle is touched.
    if (!options.logFile.empty()) {
        std::string error;
        if (!log.Open(options.logFile, &error))
            return UsageError(error);
    }
    // --json wins over --quiet, which wins over plain text.
    CConsoleOutput console(options.json    ? OutputStyle::Json
                           : options.quiet ? OutputStyle::Quiet
                                           : OutputStyle::Text);
    // With --verbose every log entry is echoed to the console as well.
    if (options.verbose)
        log.EchoTo([&console](const std::string& entry) { console.Message(entry, true); });
    JournalTarget journal{options.journalFile.empty() ? DefaultJournalPath() : options.journalFile};
    CInterruptSignal interrupt;
    int succeeded = 0;
    int failed = 0;
    int stopped = 0;
    for (;;) {
        int exitCode = kExitSucceeded;
        const std::optional<PortSelection> selection =
            SelectPort(options.port, interrupt.LatchFd(), console, exitCode);
        if (selection)
            exitCode = RunUpgradeOnce(*selection, options.codeplug, console, log, interrupt, journal);
        // Without --loop, or on a usage error, the first result is returned as it is, with no
        // tally.
        if (!options.loop || exitCode == kExitUsage)
            return exitCode;
        (exitCode == kExitSucceeded ? succeeded : exitCode == kExitFailed ? failed : stopped)++;
        // A signal ends the bench session, and the tally is still wanted.
        if (interrupt.Raised())
            break;
        // Under --json the prompt goes to stderr so that stdout carries only events. An interrupt
        // or end of input ends the loop.
        const PromptAnswer next =
            AskLine(kNextPagerPrompt, interrupt.LatchFd(), console.Json() ? stderr : stdout);
        if (next.kind != PromptAnswer::Kind::Line)
            break;
    }
    // Example: two good pagers and one failure print "Runs: 2 succeeded, 1 failed, 0 stopped." and
    // exit with the failed code.
    const std::string summary = "Runs: " + std::to_string(succeeded) + " succeeded, " +
                                std::to_string(failed) + " failed, " + std::to_string(stopped) + " stopped.";
    log.Write("note", summary);
    console.Message(summary, false);
    // A signal makes the whole session stopped, whatever the tally.
    if (interrupt.Raised())
        return kExitStopped;
    // A single failed or stopped run makes the loop fail.
    return failed == 0 && stopped == 0 ? kExitSucceeded : kExitFailed;
}

} // namespace

int main(int argc, char** argv) {
    IgnoreBrokenPipe();
    CliOptions options;
    // Every argument after the program name is parsed. Any problem text ends the program as a
    // usage error before anything else runs.
    if (const std::string problem = ParseCliOptions(std::vector<std::string>(argv + 1, argv + argc), options);
        !problem.empty())
        return UsageError(problem);
    // --help and --version are answered before any other option is acted on.
    if (options.help) {
        std::fputs(kUsageText, stdout);
        return kExitSucceeded;
    }
    if (options.version) {
        std::printf("%s %s (kit firmware %s, codeplug %s)\n", kProgramName, CORVANE_VERSION,
                    KitFirmwareText().c_str(), KitCodeplugText().c_str());
        return kExitSucceeded;
    }
    // Set before any thread starts, so nothing reads the environment meanwhile.
    if (!options.samplesDir.empty())
        ::setenv(images::kSamplesDirVariable, options.samplesDir.c_str(), 1); // NOLINT(concurrency-mt-unsafe)
    // --list, --history and --check are tried in this order, and each one returns at once.
    if (options.list)
        return ListCradlesCommand();
    if (options.historyCount > 0)
        return PrintHistory(options.journalFile.empty() ? DefaultJournalPath() : options.journalFile,
                            options.historyCount, stdout);
    if (options.check)
        return RunPreflight(options.port, stdout) ? kExitSucceeded : kExitFailed;

    // Runs side by side cannot share the terminal for a question: the answer comes first.
    if (options.all && options.codeplug == CodeplugChoice::Ask)
        return UsageError(std::string(options.watch ? "--watch" : "--all") +
                          " runs every cradle at once and asks nothing: give --codeplug keep|default");
    // Refused before anything is sent: a run that cannot ask would have to guess.
    if (!options.all && options.codeplug == CodeplugChoice::Ask && !CanAsk())
        return UsageError(
            "no terminal to ask whether to keep the pager's codeplug: give --codeplug keep|default");
    // --loop waits at a prompt between runs, so it is refused when there is no terminal to answer
    // on.
    if (options.loop && !CanAsk())
        return UsageError(options.all ? "--loop waits for Enter between rounds and needs a terminal"
                                      : "--loop waits for Enter between pagers and needs a terminal");
    // --all goes to the station, and everything else is the single run.
    if (options.all)
        return StationCommand(options);
    return UpgradeCommand(options);
}
