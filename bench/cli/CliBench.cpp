// The command-line runner as a process of its own, beside the serial flashing tools a technician
// already knows: how long `--version` takes from start to exit against `avrdude -?` (and, where
// installed, `stm32flash -h`), all of them print their usage text and exit; and the peak resident
// memory of the runner over a whole run against the simulated pager paced at 57600 bps.
//
// Start: the programs run alternately, output to /dev/null, after one warm-up run each; the
// median wall time from spawn to reaped exit. Peak memory: GNU time's maximum resident set size
// of the runner (and, for information, its CPU time). The runner is started through
// /usr/bin/time rather than straight from this process: a child's peak counts the memory it
// shared or was copied with before it exec'd, and this process holds the simulator.
//
// usage: bench_cli [RUNS] [BLOCKS]   (default 101 start runs of each program, 200 application blocks)
// Prints one line per figure, and for scripts/bench lines "row|figure|value|goal|peer|ratio".
#include "tools/demo-kit/DemoKit.h"
#include "tools/pager-sim/PagerSim.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr const char* kModel = "VP100US1";
constexpr double kGoalStartRatio = 1.0; // the runner starts no slower than the peer
constexpr double kGoalPeakMb = 8.0;
constexpr const char* kTimeProgram = "/usr/bin/time";

struct SChild {
    double ms = 0;
    int status = -1; // exit code, -1 when it did not exit
};

// Runs `command` with standard input, output and error on /dev/null and waits for its end.
// posix_spawn, as hyperfine starts its programs: the child shares this process's memory until it
// execs, so the time of copying this process's page tables is not counted into each program's.
SChild RunChild(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    argv.reserve(command.size() + 1);
    for (const std::string& arg : command)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
        ::posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_RDWR, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return {};
    int status = 0;
    ::waitpid(pid, &status, 0);
    const auto end = std::chrono::steady_clock::now();
    return {std::chrono::duration<double, std::milli>(end - start).count(),
            WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

bool Installed(const std::string& program) {
    return RunChild({"sh", "-c", "command -v " + program}).status == 0;
}

struct SProgram {
    std::string name; // as the table shows it
    std::vector<std::string> command;
    std::vector<double> ms;
    bool failed = false;
};

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

void Row(const std::string& figure, const std::string& value, const std::string& goal,
         const std::string& peer, const std::string& ratio) {
    std::printf("row|%s|%s|%s|%s|%s\n", figure.c_str(), value.c_str(), goal.c_str(), peer.c_str(),
                ratio.c_str());
}

// Start-up of the runner against the peers; false when a program failed or the peer is missing.
bool StartFigures(int runs) {
    std::vector<SProgram> programs{
        {"corvane-upgrade-cli --version", {CORVANE_CLI_PATH, "--version"}, {}, false},
        {"avrdude -?", {"avrdude", "-?"}, {}, false}};
    if (!Installed("avrdude")) {
        std::fprintf(stderr, "avrdude is missing: scripts/deps installs it\n");
        return false;
    }
    if (Installed("stm32flash"))
        programs.push_back({"stm32flash -h", {"stm32flash", "-h"}, {}, false});
    for (SProgram& program : programs)
        RunChild(program.command); // warm-up: the files in the page cache
    for (int i = 0; i < runs; ++i)
        for (SProgram& program : programs) {
            const SChild child = RunChild(program.command);
            // The peers' usage texts end with various exit codes; only a program that did not
            // start at all (127) or was killed spoils the figure.
            program.failed = program.failed || child.status < 0 || child.status == 127;
            program.ms.push_back(child.ms);
        }
    for (const SProgram& program : programs)
        std::printf("start %-30s median %7.3f ms over %d runs%s\n", program.name.c_str(), Median(program.ms),
                    runs, program.failed ? " (FAILED)" : "");
    const double cli = Median(programs[0].ms);
    const double avrdude = Median(programs[1].ms);
    std::string peers = "avrdude -? " + Format("%.2f ms", avrdude);
    if (programs.size() > 2)
        peers += ", stm32flash -h " + Format("%.2f ms", Median(programs[2].ms));
    Row("CLI --version start, median wall", Format("%.2f ms", cli),
        Format("<= x%.1f avrdude -?", kGoalStartRatio), peers,
        Format("%.2f", cli / avrdude / kGoalStartRatio));
    return std::none_of(programs.begin(), programs.end(), [](const SProgram& p) { return p.failed; }) &&
           cli <= avrdude * kGoalStartRatio;
}

// A whole run of the runner (replace path: the kit's default codeplug) against the wire-paced
// simulator; false when the run failed or the peak is over the goal.
bool PeakFigure(const fs::path& dir, int blocks) {
    if (!demokit::WriteKit(dir / "Samples", kModel, blocks))
        return false;
    pagersim::PagerSimOptions options;
    options.sysroot = dir / "root";
    options.wireRate = true;
    pagersim::PagerSim sim(options);
    std::string error;
    if (!sim.Start(&error)) {
        std::fprintf(stderr, "simulator: %s\n", error.c_str());
        return false;
    }
    const fs::path peakFile = dir / "peak.txt";
    // The journal goes into the bench folder, never into the user's state folder.
    const SChild run = RunChild({kTimeProgram, "-f", "%M %U %S", "-o", peakFile.string(), CORVANE_CLI_PATH,
                                 "--codeplug", "default", "--samples", (dir / "Samples").string(),
                                 "--journal", (dir / "runs.jsonl").string()});
    sim.Stop();
    long peakKb = 0;
    double userS = 0;
    double systemS = 0;
    std::ifstream(peakFile) >> peakKb >> userS >> systemS;
    const double peakMb = static_cast<double>(peakKb) / 1024.0;
    const double cpuMs = (userS + systemS) * 1e3;
    std::printf("whole run of the runner, %d application blocks: exit %d, wall %.2f s, peak RSS %.2f MB, "
                "CPU %.0f ms (%.2f%% of wall)\n",
                blocks, run.status, run.ms / 1e3, peakMb, cpuMs, 100 * cpuMs / run.ms);
    Row("CLI whole run, " + std::to_string(blocks) + " blocks, replace path: peak memory",
        run.status == 0 && peakKb > 0 ? Format("%.2f MB", peakMb) : "FAILED",
        Format("<= %.0f MB", kGoalPeakMb), "-", Format("%.3f", peakMb / kGoalPeakMb));
    // Beside the engine's CPU figure: the whole process, its start and the kit's load included,
    // as the kernel counts it (in 10 ms steps).
    Row("CLI whole run, " + std::to_string(blocks) + " blocks: CPU of the process",
        Format("%.0f ms", cpuMs) + Format(" (%.2f%% of wall)", 100 * cpuMs / run.ms), "-", "-", "-");
    return run.status == 0 && peakKb > 0 && peakMb <= kGoalPeakMb;
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 101;
    const int blocks = argc > 2 ? std::max(1, std::atoi(argv[2])) : 200;
    char pattern[] = "/tmp/corvane-clibench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path dir = pattern;
    // The runner finds the simulated cradle in the simulator's device tree.
    ::setenv("CORVANE_SYSROOT", (dir / "root").c_str(), 1); // NOLINT(concurrency-mt-unsafe): no thread yet
    const bool started = StartFigures(runs);
    std::fflush(stdout);
    const bool peak = PeakFigure(dir, blocks);
    fs::remove_all(dir);
    std::printf("goals %s\n", started && peak ? "met" : "NOT met");
    return started && peak ? 0 : 1;
}
