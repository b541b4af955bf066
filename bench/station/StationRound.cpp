/*
 * Runs one round of the bench station: it starts one wire-paced simulator per cradle in the shared
 * device tree, runs the runner through RunMeasured with the replace-path arguments and a bound
 * that grows with the block count, and charges this process's CPU time over the run to the
 * simulators. It then turns the runner's outcome into problem strings and checks each pager's
 * firmware, codeplug body and wire violations against the kit, stopping each simulator after its
 * check. The round counts only when the problem list stays empty.
 */
#include "bench/station/StationRound.h"

#include "images/DefaultCodeplug.h"
#include "tools/demo-kit/DemoKit.h"
#include "tools/pager-sim/PagerSim.h"

#include <algorithm>
#include <deque>
#include <fstream>
#include <memory>

#include <sys/resource.h>

namespace benchstation {
namespace {

namespace fs = std::filesystem;

// A round that takes longer than this is taken as hung: far beyond a wire-paced run of any size.
constexpr std::uint32_t kBoundBaseS = 600;
// 200 blocks give a bound of 600 + 200 = 800 s.
constexpr std::uint32_t kBoundPerBlockS = 1;
// The part of the codeplug the replace path writes whole from the kit's file; the pager's serial
// number and the checksum before it are carried over from the pager.
constexpr std::size_t kCodeplugBodyStart = 0x0160;
// The compared range is half-open: the byte at the end offset is not compared.
constexpr std::size_t kCodeplugBodyEnd = 0x0700;
// At most this many lines from each of the .out and .err files.
constexpr std::size_t kShownOutputLines = 4; // of the runner's output, when a round failed

// Seconds and microseconds are summed separately: 1 s 600000 us plus 0 s 700000 us gives 1 + 1.3 =
// 2.3 s.
double ProcessCpuS() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The firmware a pager holds after the kit's firmware was written whole.
std::vector<std::uint8_t> KitFirmware(int blocks) {
    // Starts as all 0xFF; only the boot area and the written application blocks get kit bytes, and
    // everything between or beyond stays 0xFF.
    std::vector<std::uint8_t> firmware(pagersim::kFirmwareSize, 0xFF);
    for (std::uint32_t a = 0; a < demokit::kBootBytes; ++a)
        firmware[a] = demokit::FirmwareByte(a);
    // The application part ends after blocks records but never past kFirmwareEnd, however many
    // blocks are asked for.
    const std::uint32_t end = std::min<std::uint32_t>(
        demokit::kFirmwareEnd,
        demokit::kApplicationStart + static_cast<std::uint32_t>(blocks) * demokit::kBytesPerRecord);
    for (std::uint32_t a = demokit::kApplicationStart; a < end; ++a)
        firmware[a] = demokit::FirmwareByte(a);
    return firmware;
}

// A sliding window: each line past the fourth drops the oldest, so only the file's last four lines
// remain.
std::string LastLines(const fs::path& file) {
    std::ifstream in(file);
    std::deque<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
        if (lines.size() > kShownOutputLines)
            lines.pop_front();
    }
    std::string text;
    // Each line goes on its own line, indented four spaces under the problem it belongs to.
    for (const std::string& line : lines)
        text += "\n    " + line;
    return text;
}

// What is wrong with the pager after the round; empty when it holds the kit.
std::vector<std::string> PagerProblems(const pagersim::PagerSim& sim,
                                       const std::vector<std::uint8_t>& firmware,
                                       const std::vector<std::uint8_t>& codeplugFile) {
    std::vector<std::string> problems;
    // The last component of the simulator's device path names the pager in each problem.
    const std::string port = fs::path(sim.DevicePath()).filename().string();
    // The whole image is compared, including the 0xFF gaps KitFirmware leaves.
    if (sim.Firmware() != firmware)
        problems.push_back(port + ": the pager does not hold the kit's firmware");
    const std::vector<std::uint8_t> codeplug = sim.Codeplug();
    // The codeplug file carries a header before the image, so pager offset x sits at file index
    // header + x.
    const std::size_t header = images::kCodeplugFileHeader.size();
    // Only the body is compared, so the serial number and checksum carried over from the pager
    // cannot fail the check.
    if (!std::equal(codeplug.begin() + kCodeplugBodyStart, codeplug.begin() + kCodeplugBodyEnd,
                    codeplugFile.begin() + static_cast<std::ptrdiff_t>(header + kCodeplugBodyStart)))
        problems.push_back(port + ": the pager does not hold the kit's default codeplug");
    // Each violation the simulator recorded on its wire becomes one problem.
    for (const std::string& violation : sim.Violations())
        problems.push_back(port + ": " + violation);
    return problems;
}

} // namespace

// Every simulator must be running before the runner starts; the first one that fails to start ends
// the round with only that problem, and the runner is not run.
SRoundResult RunRound(const SRoundPlan& plan) {
    SRoundResult result;
    std::vector<std::unique_ptr<pagersim::PagerSim>> sims;
    // Cradles are numbered from 0, so 8 cradles give ttyUSB0 to ttyUSB7.
    for (int tty = 0; tty < plan.cradles; ++tty) {
        pagersim::PagerSimOptions options;
        options.sysroot = plan.sysroot;
        options.ttyNumber = tty;
        options.wireRate = true;
        sims.push_back(std::make_unique<pagersim::PagerSim>(options));
        std::string error;
        if (!sims.back()->Start(&error)) {
            result.problems.push_back("simulator ttyUSB" + std::to_string(tty) + ": " + error);
            return result;
        }
    }
    // Names the output files, such as "alone-1" or "station-8", so the run alone and the
    // one-cradle station round write different files.
    const std::string name = (plan.station ? "station-" : "alone-") + std::to_string(plan.cradles);
    std::vector<std::string> args{"--codeplug",          "default",   "--samples",
                                  plan.samples.string(), "--journal", (plan.dir / "runs.jsonl").string()};
    // --all goes before the other arguments.
    if (plan.station)
        args.insert(args.begin(), "--all");
    const std::uint32_t boundS = kBoundBaseS + kBoundPerBlockS * static_cast<std::uint32_t>(plan.blocks);

    // RUSAGE_SELF leaves out reaped children, so the runner's time is not included; the difference
    // is this process's threads, chiefly the simulators.
    const double cpuBefore = ProcessCpuS();
    result.runner = RunMeasured(plan.runner, args, plan.dir / name, boundS);
    result.simulatorCpuS = ProcessCpuS() - cpuBefore;

    const SRunnerFigures& runner = result.runner;
    // Only the first of these applies: no start, then a timeout with its bound, then a bad exit
    // with the tail of both output files.
    if (!runner.started)
        result.problems.push_back("the runner did not start");
    else if (runner.timedOut)
        result.problems.push_back("the runner did not end within " + std::to_string(boundS) + " s");
    else if (!runner.exited || runner.exitCode != 0)
        result.problems.push_back("the runner ended with exit code " + std::to_string(runner.exitCode) + ":" +
                                  LastLines(plan.dir / (name + ".out")) +
                                  LastLines(plan.dir / (name + ".err")));
    // Checked in every case, so a round that failed earlier can also get this problem.
    if (runner.peakMb <= 0)
        result.problems.push_back("GNU time reported no peak memory");
    // Pagers are checked even when the runner failed, so each pager adds its own problems.
    const std::vector<std::uint8_t> firmware = KitFirmware(plan.blocks);
    const std::vector<std::uint8_t> codeplugFile = demokit::MakeCodeplugFile(kKitModel);
    for (const auto& sim : sims) {
        std::vector<std::string> problems = PagerProblems(*sim, firmware, codeplugFile);
        result.problems.insert(result.problems.end(), problems.begin(), problems.end());
        // Each simulator is stopped right after its pager has been checked.
        sim->Stop();
    }
    return result;
}

} // namespace benchstation
