// A whole upgrade run in real time (no acceleration) against the simulated pager, whose answers
// are paced at 57600 bps: the replace path with the boot area and `blocks` application blocks.
//
// Floor: what the run cannot be faster than, computed from the simulator's transcript. For every
// command, the longer of the step's settle time and the time its answer needs (command on the
// wire, the pager's answer delay and work, answer on the wire), plus the fixed pauses of the
// replace path. Goals: wall time <= 1.02 x floor, CPU time of the tool <= 0.5% of wall time, peak
// memory <= 80 MB. The tool's CPU is the process's less the simulator thread's.
//
// usage: bench_run [BLOCKS...]   (default 1000 50 200 400: the goal run, then the growth sizes)
// RUN_BENCH_TRANSCRIPT=FILE keeps the simulator's transcript of the last run there.
// Prints one line per figure, and for scripts/bench lines "row|figure|value|goal|peer|ratio".
#include "tests/soak/SoakRun.h"

#include "platform/Clock.h"
#include "run/Exchange.h"
#include "run/RunMessages.h"
#include "tools/demo-kit/DemoKit.h"
#include "tools/pager-sim/PagerSim.h"
#include "tools/pager-sim/TerminalSettings.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr const char* kModel = "VP100US1";
constexpr double kGoalWallRatio = 1.02;
constexpr double kGoalCpuShare = 0.005;
constexpr double kGoalPeakMb = 80.0;
constexpr std::uint32_t kBitsPerByte = 11; // start, 8 data, two stop bits
constexpr std::uint32_t kAnswerDelayMs = 2;
constexpr std::uint32_t kEraseMs = 300;

// The replace path's fixed pauses besides the exchanges: before the codeplug part, the five
// codeplug pauses, before the success message and at the run's end.
constexpr double kBeforeCodeplugMs = 3000;
constexpr int kCodeplugPauses = 5;
constexpr double kBeforeSuccessMs = 200;
constexpr double kEndRunPauseMs = 100;

double WireMs(std::size_t bytes) {
    return static_cast<double>(bytes) * kBitsPerByte * 1000.0 / pagersim::kLinkBitsPerSecond;
}

// The settle time the run gives each command before it waits for the answer.
double SettleMs(std::uint8_t group, std::uint8_t command) {
    if (group == 0x75) {
        switch (command) {
        case 0x70:
            return shape::kReadFwVersion.settleMs;
        case 0x60:
            return shape::kBeginUpdate.settleMs;
        case 0x63:
            return shape::kEraseFirmware.settleMs;
        case 0x62:
            return shape::kApplicationPass.settleMs; // the boot pass settles as long
        case 0x64:
            return shape::kEraseBoot.settleMs;
        case 0x65:
            return shape::kSwapBoot.settleMs;
        case 0x61:
            return shape::kEndUpdate.settleMs;
        default:
            return 0;
        }
    }
    switch (command) {
    case 0x02:
        return kCodeplugReadSettleMs;
    case 0x01:
        return kCodeplugWriteSettleMs;
    case 0x21:
    case 0x72:
        return shape::kClosing.settleMs;
    default: // 0x22, 0x7A, 0x20
        return shape::kOpening.settleMs;
    }
}

struct SFloor {
    double ms = 0;
    int commands = 0;
    int unanswered = 0;
};

SFloor FloorOf(const std::vector<pagersim::TranscriptEntry>& transcript) {
    SFloor floor;
    int erases = 0;
    for (std::size_t i = 0; i < transcript.size(); ++i) {
        const pagersim::TranscriptEntry& rx = transcript[i];
        if (rx.direction != pagersim::Direction::Received || !rx.valid || rx.bytes.size() < 5)
            continue;
        const std::uint8_t group = rx.bytes[1];
        const std::uint8_t command = rx.bytes[2];
        const bool erase = group == 0x75 && (command == 0x63 || command == 0x64);
        erases += erase ? 1 : 0;
        std::size_t answer = 0;
        for (std::size_t j = i + 1; j < transcript.size(); ++j) {
            if (transcript[j].direction == pagersim::Direction::Received)
                break;
            if (transcript[j].direction == pagersim::Direction::Sent) {
                answer = transcript[j].bytes.size();
                break;
            }
        }
        floor.unanswered += answer == 0 ? 1 : 0;
        const double answerMs =
            WireMs(rx.bytes.size()) + kAnswerDelayMs + (erase ? kEraseMs : 0) + WireMs(answer);
        floor.ms += std::max(SettleMs(group, command), answerMs);
        ++floor.commands;
    }
    floor.ms += erases * static_cast<double>(kEraseSettleAfterAnswerMs) + kBeforeCodeplugMs +
                kCodeplugPauses * static_cast<double>(kCodeplugPauseMs) + kBeforeSuccessMs + kEndRunPauseMs;
    return floor;
}

double ProcessCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// CPU time of this process's threads called `name`: the scheduler's run time in nanoseconds
// (/proc/self/task/*/schedstat), the same count CLOCK_PROCESS_CPUTIME_ID sums, so the difference
// of the two is not off by the 10 ms clock ticks of /proc's stat.
double ThreadCpuMs(const std::string& name) {
    double ms = 0;
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string threadName;
        std::getline(comm, threadName);
        if (threadName != name)
            continue;
        unsigned long long runNs = 0;
        std::ifstream(task.path() / "schedstat") >> runNs;
        ms += static_cast<double>(runNs) / 1e6;
    }
    return ms;
}

struct SFigures {
    int blocks = 0;
    double wallMs = 0;
    double floorMs = 0;
    double toolCpuMs = 0;
    bool succeeded = false;
    int commands = 0;
};

SFigures RunOnce(const fs::path& dir, int blocks) {
    SFigures f;
    f.blocks = blocks;
    demokit::WriteKit(dir / "Samples", kModel, blocks);
    pagersim::PagerSimOptions options;
    options.sysroot = dir / "root";
    options.wireRate = true;
    options.answerDelayMs = kAnswerDelayMs;
    options.eraseMs = kEraseMs;
    pagersim::PagerSim sim(options);
    std::string error;
    if (!sim.Start(&error)) {
        std::fprintf(stderr, "simulator: %s\n", error.c_str());
        return f;
    }
    const double cpuBefore = ProcessCpuMs() - ThreadCpuMs("pager-sim");
    const soak::SRunRecord run = soak::RunOnce(platform::IDNO, std::chrono::minutes(10));
    const double cpuAfter = ProcessCpuMs() - ThreadCpuMs("pager-sim");
    const SFloor floor = FloorOf(sim.Transcript());
    if (const char* dump = std::getenv("RUN_BENCH_TRANSCRIPT"))
        std::ofstream(dump) << sim.TranscriptText();
    sim.Stop();
    f.wallMs = static_cast<double>(run.wall.count());
    f.floorMs = floor.ms;
    f.commands = floor.commands;
    f.toolCpuMs = cpuAfter - cpuBefore;
    f.succeeded = run.finished && run.result == RunResult::Succeeded && !run.boxes.empty() &&
                  run.boxes.back().text == runtext::kSuccess;
    return f;
}

void Row(const char* figure, const std::string& value, const std::string& goal, const std::string& ratio) {
    std::printf("row|%s|%s|%s|-|%s\n", figure, value.c_str(), goal.c_str(), ratio.c_str());
}

std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::max(1, std::atoi(argv[i])));
    if (sizes.empty())
        sizes = {1000, 50, 200, 400};

    char pattern[] = "/tmp/corvane-runbench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr)
        return 1;
    const fs::path dir = pattern;
    ::setenv("CORVANE_SYSROOT", (dir / "root").c_str(), 1);
    ::setenv("CORVANE_SAMPLES_DIR", (dir / "Samples").c_str(), 1);
    platform::Clock::SetSpeed(1.0);

    int result = 0;
    std::vector<SFigures> runs;
    for (int blocks : sizes) {
        const SFigures f = RunOnce(dir, blocks);
        std::printf(
            "%4d application blocks: %s, %d commands, wall %.2f s, floor %.2f s (x%.4f), tool CPU %.0f ms "
            "(%.2f%% of wall)\n",
            f.blocks, f.succeeded ? "programmed" : "FAILED", f.commands, f.wallMs / 1e3, f.floorMs / 1e3,
            f.wallMs / f.floorMs, f.toolCpuMs, 100.0 * f.toolCpuMs / f.wallMs);
        std::fflush(stdout);
        result |= f.succeeded ? 0 : 1;
        runs.push_back(f);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;

    const SFigures& goal = runs.front();
    const double cpuShare = goal.toolCpuMs / goal.wallMs;
    std::printf("peak memory of the process (tool and simulator): %.1f MB\n", peakMb);
    bool met = cpuShare <= kGoalCpuShare && peakMb <= kGoalPeakMb;
    for (const SFigures& f : runs) {
        const double ratio = f.wallMs / f.floorMs;
        met = met && (&f != &goal || ratio <= kGoalWallRatio);
        Row(("whole run, " + std::to_string(f.blocks) + " blocks: wall / floor").c_str(),
            Format("%.2f s", f.wallMs / 1e3) + " / " + Format("%.2f s", f.floorMs / 1e3) +
                Format(" (x%.4f)", ratio),
            Format("<= %.2f x floor", kGoalWallRatio), Format("%.3f", ratio / kGoalWallRatio));
    }
    Row(("whole run, " + std::to_string(goal.blocks) + " blocks: tool CPU").c_str(),
        Format("%.0f ms", goal.toolCpuMs) + Format(" (%.2f%% of wall)", 100 * cpuShare),
        Format("<= %.1f%% of wall", 100 * kGoalCpuShare), Format("%.3f", cpuShare / kGoalCpuShare));
    Row("whole runs: peak memory", Format("%.1f MB", peakMb), Format("<= %.0f MB", kGoalPeakMb),
        Format("%.3f", peakMb / kGoalPeakMb));
    // Growth: least-squares slope of wall time and of the floor over the number of blocks.
    if (runs.size() >= 3) {
        double sx = 0, sw = 0, sf = 0, sxx = 0, sxw = 0, sxf = 0;
        for (const SFigures& f : runs) {
            sx += f.blocks;
            sw += f.wallMs;
            sf += f.floorMs;
            sxx += static_cast<double>(f.blocks) * f.blocks;
            sxw += f.blocks * f.wallMs;
            sxf += f.blocks * f.floorMs;
        }
        const double n = static_cast<double>(runs.size());
        const double wallSlope = (n * sxw - sx * sw) / (n * sxx - sx * sx);
        const double floorSlope = (n * sxf - sx * sf) / (n * sxx - sx * sx);
        Row("whole run: growth of wall time per block", Format("%.2f ms/block", wallSlope),
            Format("floor's %.2f ms/block", floorSlope), Format("%.3f", wallSlope / floorSlope));
    }
    fs::remove_all(dir);
    std::printf("goals %s\n", met ? "met" : "NOT met");
    return result;
}
