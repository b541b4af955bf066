#pragma once
// One round of the bench station: `cradles` simulated pagers, each in its cradle of one device
// tree and paced like the real wire (57600 bps, 11 bits a byte, real time), and the command-line
// runner upgrading them through the replace path (--codeplug default). The simulators are threads
// of this process, so their CPU time is not the runner's. A round counts only when the runner
// exits with 0 and every pager then holds the kit's firmware and codeplug, with no protocol
// violation on its wire.
#include "bench/station/MeasuredRunner.h"

#include <filesystem>
#include <string>
#include <vector>

namespace benchstation {

inline constexpr const char* kKitModel = "VP100US1"; // the simulated pagers' model

struct SRoundPlan {
    std::filesystem::path runner;
    std::filesystem::path dir;     // the runner's output files and journal
    std::filesystem::path sysroot; // the device tree the runner is told about (CORVANE_SYSROOT)
    std::filesystem::path samples; // the kit, written with `blocks` application blocks
    int blocks = 0;
    int cradles = 1;
    bool station = true; // --all; otherwise the single run, which takes the one cradle present
};

struct SRoundResult {
    SRunnerFigures runner;
    double simulatorCpuS = 0;          // this process's CPU time over the round: the simulators'
    std::vector<std::string> problems; // empty when the round counts
};

SRoundResult RunRound(const SRoundPlan& plan);

} // namespace benchstation
