#include "tools/upgrade-cli/StationCommand.h"

#include "platform/Clock.h"
#include "run/RunJournal.h"
#include "tools/upgrade-cli/CradleList.h"
#include "tools/upgrade-cli/CradleWatch.h"
#include "tools/upgrade-cli/ExitCodes.h"
#include "tools/upgrade-cli/HeadlessRun.h"
#include "tools/upgrade-cli/InterruptSignal.h"
#include "tools/upgrade-cli/Station.h"
#include "tools/upgrade-cli/StationOutput.h"
#include "tools/upgrade-cli/TerminalPrompt.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace cli {
namespace {

// How often --watch looks for cradles that came or went.
constexpr std::uint32_t kWatchPeriodMs = 1000;
constexpr const char* kNoCradleText = "no cradle found: connect the cradles and run again";
constexpr const char* kNoCradleNowText = "no cradle found: connect the cradles";
constexpr const char* kNextRoundPrompt = "Put the next pagers in the cradles and press Enter (Ctrl-D ends): ";
constexpr const char* kWatchingText =
    "Watching for cradles: each one found is upgraded once. For the next pager, unplug the cradle "
    "and plug it in again. Ctrl-C ends.";

// What a station shares between its rounds, or along its watch.
struct StationContext {
    explicit StationContext(const CliOptions& options)
        : journal{options.journalFile.empty() ? DefaultJournalPath() : options.journalFile},
          station(options.codeplug, options.logFile, output, interrupt, journal) {}

    JournalTarget journal;
    CInterruptSignal interrupt;
    CStationOutput output;
    CStation station;
};

// The tally of all the runs, and the exit code. A stop by the technician says the most: during a
// round or at the prompt; then any run that did not succeed.
int Finished(StationContext& context) {
    const StationTally& tally = context.station.Tally();
    context.output.Final(tally.Text());
    if (tally.interrupted || context.interrupt.Raised())
        return kExitStopped;
    return tally.failed == 0 && tally.stopped == 0 ? kExitSucceeded : kExitFailed;
}

// One round on every cradle present; false, with `exitCode` set, when it cannot start.
bool Round(StationContext& context, const std::vector<CradleInfo>& cradles, int& exitCode) {
    std::string error;
    for (const CradleInfo& cradle : cradles)
        if (!context.station.Add(cradle, context.output.AddRow(cradle.port), &error)) {
            std::fprintf(stderr, "%s: %s (see --help)\n", kProgramName, error.c_str());
            exitCode = kExitUsage;
            return false;
        }
    context.station.StartAdded();
    context.station.Wait();
    return true;
}

// --all, and with --loop a round per Enter on the cradles present then.
int RoundsCommand(const CliOptions& options) {
    std::vector<CradleInfo> cradles;
    std::string error;
    if (!ListCradles(cradles, &error)) {
        std::fprintf(stderr, "%s: %s\n", kProgramName, error.c_str());
        return kExitFailed;
    }
    if (cradles.empty()) {
        std::fprintf(stderr, "%s: %s\n", kProgramName, kNoCradleText);
        return kExitFailed;
    }
    StationContext context(options);
    for (;;) {
        int exitCode = kExitSucceeded;
        if (!Round(context, cradles, exitCode))
            return exitCode;
        // A signal ends the station, and the tally is still wanted.
        if (!options.loop || context.station.Tally().interrupted || context.interrupt.Raised())
            break;
        context.output.EndTable();
        // Asked where the table is; off a terminal the lines on stdout stay the cradles' own.
        std::FILE* promptTo = context.output.Terminal() ? stdout : stderr;
        PromptAnswer next;
        do {
            next = AskLine(kNextRoundPrompt, context.interrupt.LatchFd(), promptTo);
            if (next.kind == PromptAnswer::Kind::Line && !ListCradles(cradles, &error))
                context.output.Notice(std::string(kProgramName) + ": " + error);
            else if (next.kind == PromptAnswer::Kind::Line && cradles.empty())
                context.output.Notice(std::string(kProgramName) + ": " + kNoCradleNowText);
        } while (next.kind == PromptAnswer::Kind::Line && cradles.empty());
        if (next.kind == PromptAnswer::Kind::Interrupted)
            std::fputc('\n', promptTo); // the tally goes under the prompt, not after it
        if (next.kind != PromptAnswer::Kind::Line)
            break;
    }
    return Finished(context);
}

// --watch: a run on every cradle as it is found, until the technician stops the station.
int WatchCommand(const CliOptions& options) {
    StationContext context(options);
    CCradleWatch watch;
    std::map<std::string, int> rows; // a row per cradle, kept for its next runs
    const auto running = [&](const std::string& key) {
        const auto row = rows.find(key);
        return row != rows.end() && context.station.Running(row->second);
    };
    if (context.output.Terminal()) {
        std::printf("%s\n", kWatchingText);
        std::fflush(stdout); // before the table, which is written past stdio
    }
    std::string failure; // discovery's last complaint, said once
    do {
        std::vector<CradleInfo> cradles;
        std::string error;
        // A pass that cannot ask the system sees nothing come or go: only a pass that misses a
        // cradle lets it run again.
        if (!ListCradles(cradles, &error)) {
            if (error != failure)
                context.output.Notice(std::string(kProgramName) + ": " + error);
            failure = error;
            continue;
        }
        failure.clear();
        const CCradleWatch::Pass pass = watch.Seen(cradles, running);
        for (const std::string& key : pass.gone)
            if (const auto row = rows.find(key); row != rows.end())
                context.output.Gone(row->second);
        for (const CCradleWatch::Due& due : pass.due) {
            const auto [row, added] = rows.try_emplace(due.key, -1);
            if (added)
                row->second = context.output.AddRow(due.cradle.port);
            else
                context.output.RestartRow(row->second, due.cradle.port);
            if (!context.station.Add(due.cradle, row->second, &error))
                context.station.Refuse(row->second, "Not started: " + error);
        }
        context.station.StartAdded();
    } while (!context.station.Wait(platform::Clock::NowMs() + kWatchPeriodMs));
    return Finished(context);
}

} // namespace

int StationCommand(const CliOptions& options) {
    return options.watch ? WatchCommand(options) : RoundsCommand(options);
}

} // namespace cli
