#pragma once
// The command-line runner as a child process, measured as the kernel counts it: the wall time from
// its spawn to its reaped exit, its user and system CPU time, and its peak resident memory.
//
// The runner is started through /usr/bin/time: a child's peak resident size counts the memory of
// the process it was spawned from, up to its exec, and the benchmark that spawns it holds the
// simulators. GNU time is small, and its own peak is what its child starts from. The CPU time is
// the kernel's from wait4 on GNU time, which adds its reaped child's to its own (about 1 ms).
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace benchstation {

struct SRunnerFigures {
    bool started = false;
    bool timedOut = false; // killed after the bound
    bool exited = false;   // ended through exit, not by a signal
    int exitCode = -1;
    double wallS = 0;
    double cpuS = 0;   // user and system time
    double peakMb = 0; // maximum resident set size, 0 when GNU time did not say
};

// Runs `runner` with `args` and standard input from /dev/null, and waits at most `boundS` seconds
// for its end. Its standard output and error go to `files` with ".out" and ".err" appended, GNU
// time's report to `files` with ".time".
SRunnerFigures RunMeasured(const std::filesystem::path& runner, const std::vector<std::string>& args,
                           const std::filesystem::path& files, std::uint32_t boundS);

} // namespace benchstation
