// The bench station (corvane-upgrade-cli --all) against wire-paced simulated pagers: whether
// upgrading several pagers at once takes longer than one run alone, what the runner's CPU time
// costs per cradle, and its peak memory; at 8 cradles against the goals, and at every cradle count
// asked for as a growth table.
//
// Every round starts new simulators (a pager that holds the kit would skip its firmware part), all
// in one device tree, with the same kit: the boot area and BLOCKS application blocks, the replace
// path. The run alone is the single run (no --all) on one cradle. Goals at 8 cradles: the round's
// wall time <= 1.05 x the run alone's, the runner's CPU time <= 1 % of the wall time per cradle,
// its peak memory <= 8 MB + 1 MB per cradle. A round that fails fails the benchmark.
//
// usage: bench_station [BLOCKS [CRADLES...]]   (default 200 blocks; 1 2 4 8 16 cradles, 8 always)
// Prints one line per round, lines "row|figure|value|goal|peer|ratio" for scripts/bench, and the
// growth table as lines "growth-title|text" and "growth|column|column|...".
#include "bench/station/StationRound.h"

#include "tools/demo-kit/DemoKit.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using benchstation::SRoundResult;

constexpr int kDefaultBlocks = 200;
constexpr int kDefaultCradles[] = {1, 2, 4, 8, 16};
constexpr int kGoalCradles = 8;
constexpr double kGoalWallRatio = 1.05;
constexpr double kGoalCpuSharePerCradle = 0.01;
constexpr double kGoalPeakBaseMb = 8.0;
constexpr double kGoalPeakPerCradleMb = 1.0;

double PeakGoalMb(int cradles) {
    return kGoalPeakBaseMb + kGoalPeakPerCradleMb * cradles;
}

// The runner's CPU time as a share of the round's wall time, per cradle.
double CpuSharePerCradle(const SRoundResult& round, int cradles) {
    return round.runner.cpuS / round.runner.wallS / cradles;
}

std::string Format(const char* format, double value) {
    char text[96];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

void Row(const std::string& figure, const std::string& value, const std::string& goal,
         const std::string& ratio) {
    std::printf("row|%s|%s|%s|-|%s\n", figure.c_str(), value.c_str(), goal.c_str(), ratio.c_str());
}

void Report(const char* what, int cradles, int blocks, const SRoundResult& round) {
    const benchstation::SRunnerFigures& runner = round.runner;
    std::printf(
        "%s, %d cradle%s x %d application blocks: exit %d, wall %.2f s, runner CPU %.3f s (%.3f %% of "
        "wall per cradle), peak %.2f MB, simulators' CPU %.3f s%s\n",
        what, cradles, cradles == 1 ? "" : "s", blocks, runner.exitCode, runner.wallS, runner.cpuS,
        100 * CpuSharePerCradle(round, cradles), runner.peakMb, round.simulatorCpuS,
        round.problems.empty() ? "" : " FAILED");
    for (const std::string& problem : round.problems)
        std::printf("  %s\n", problem.c_str());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    const int blocks = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultBlocks;
    std::vector<int> counts;
    for (int i = 2; i < argc; ++i)
        counts.push_back(std::max(1, std::atoi(argv[i])));
    if (counts.empty())
        counts.assign(std::begin(kDefaultCradles), std::end(kDefaultCradles));
    counts.push_back(kGoalCradles);
    std::sort(counts.begin(), counts.end());
    counts.erase(std::unique(counts.begin(), counts.end()), counts.end());

    char pattern[] = "/tmp/corvane-stationbench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path dir = pattern;
    benchstation::SRoundPlan plan;
    plan.runner = CORVANE_CLI_PATH;
    plan.dir = dir;
    plan.sysroot = dir / "root";
    plan.samples = dir / "Samples";
    plan.blocks = blocks;
    // The runner finds the simulated cradles in the simulators' device tree.
    ::setenv("CORVANE_SYSROOT", plan.sysroot.c_str(), 1); // NOLINT(concurrency-mt-unsafe): no thread yet
    std::string error;
    if (!demokit::WriteKit(plan.samples, benchstation::kKitModel, blocks, &error)) {
        std::fprintf(stderr, "kit: %s\n", error.c_str());
        return 1;
    }

    plan.cradles = 1;
    plan.station = false;
    const SRoundResult alone = benchstation::RunRound(plan);
    Report("one run alone (no --all)", 1, blocks, alone);
    bool succeeded = alone.problems.empty();
    std::map<int, SRoundResult> rounds;
    plan.station = true;
    for (const int cradles : counts) {
        plan.cradles = cradles;
        rounds[cradles] = benchstation::RunRound(plan);
        Report("station round (--all)", cradles, blocks, rounds[cradles]);
        succeeded = succeeded && rounds[cradles].problems.empty();
    }

    const SRoundResult& goal = rounds[kGoalCradles];
    const bool goalCounts = goal.problems.empty() && alone.problems.empty();
    const double wallRatio = goal.runner.wallS / alone.runner.wallS;
    const double cpuShare = CpuSharePerCradle(goal, kGoalCradles);
    const double peakGoal = PeakGoalMb(kGoalCradles);
    const std::string figure =
        "station " + std::to_string(kGoalCradles) + " cradles x " + std::to_string(blocks) + " blocks: ";
    // A figure of a failed round (or, for the ratio, of a failed run alone) is no figure.
    auto ratio = [](bool counts, double value) { return counts ? Format("%.3f", value) : std::string("-"); };
    Row(figure + "wall / one run alone",
        goalCounts ? Format("%.3f", wallRatio) + Format(" (%.1f s", goal.runner.wallS) +
                         Format(" / %.1f s)", alone.runner.wallS)
                   : "FAILED",
        Format("<= %.2f", kGoalWallRatio), ratio(goalCounts, wallRatio / kGoalWallRatio));
    Row(figure + "runner CPU per cradle",
        goal.problems.empty()
            ? Format("%.3f %% of wall", 100 * cpuShare) + Format(" (%.2f s in all)", goal.runner.cpuS)
            : "FAILED",
        Format("<= %.0f %% of wall", 100 * kGoalCpuSharePerCradle),
        ratio(goal.problems.empty(), cpuShare / kGoalCpuSharePerCradle));
    Row(figure + "runner peak memory",
        goal.problems.empty() ? Format("%.2f MB", goal.runner.peakMb) : "FAILED",
        Format("<= %.0f MB", peakGoal), ratio(goal.problems.empty(), goal.runner.peakMb / peakGoal));

    std::printf(
        "growth-title|Station growth: %d application blocks a cradle, replace path, wire-paced; one run "
        "alone %.1f s, runner CPU %.3f s, peak %.2f MB\n",
        blocks, alone.runner.wallS, alone.runner.cpuS, alone.runner.peakMb);
    std::printf("growth|cradles|wall|wall / alone|runner CPU|per cradle, of wall|peak memory|peak goal|"
                "simulators' CPU\n");
    for (const auto& [cradles, round] : rounds) {
        if (!round.problems.empty()) {
            std::printf("growth|%d|FAILED|||||||\n", cradles);
            continue;
        }
        std::printf("growth|%d|%.1f s|%.3f|%.3f s|%.3f %%|%.2f MB|%.0f MB|%.2f s\n", cradles,
                    round.runner.wallS, round.runner.wallS / alone.runner.wallS, round.runner.cpuS,
                    100 * CpuSharePerCradle(round, cradles), round.runner.peakMb, PeakGoalMb(cradles),
                    round.simulatorCpuS);
    }

    const bool met = succeeded && wallRatio <= kGoalWallRatio && cpuShare <= kGoalCpuSharePerCradle &&
                     goal.runner.peakMb <= peakGoal;
    if (succeeded)
        fs::remove_all(dir);
    else
        std::printf("the runner's output is kept in %s\n", dir.c_str());
    std::printf("goals %s\n", met ? "met" : "NOT met");
    return met ? 0 : 1;
}
