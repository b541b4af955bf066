// CPU time of one discovery pass, over this machine's /sys and over a fake tree of 300 ttys of
// which 2 are cradles. The idle cradle check runs one pass a second for as long as the program
// is open; the goal is at most 0.5 ms of CPU per pass on the fake tree.
#include "serial/SerialDiscovery.h"
#include "tests/discovery/FakeSysfsTree.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>

namespace {

constexpr int kPasses = 2000;
constexpr double kGoalMsPerPass = 0.5;

double CpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

struct SFigures {
    double cpuMs;
    double wallMs;
    std::size_t ports;
};

SFigures Measure(const std::filesystem::path& root) {
    CSerInfoArray list;
    DiscoverDeviceTreePorts(list, root); // warm the caches once
    const double cpuStart = CpuSeconds();
    const auto wallStart = std::chrono::steady_clock::now();
    for (int i = 0; i < kPasses; ++i)
        DiscoverDeviceTreePorts(list, root);
    const std::chrono::duration<double, std::milli> wall = std::chrono::steady_clock::now() - wallStart;
    return {(CpuSeconds() - cpuStart) * 1e3 / kPasses, wall.count() / kPasses, list.size()};
}

void Print(const char* what, const SFigures& f) {
    std::printf("%-34s %8.4f ms CPU/pass  %8.4f ms wall/pass  %zu cradle port(s)\n", what, f.cpuMs, f.wallMs,
                f.ports);
}

} // namespace

int main() {
    CFakeSysfsTree tree;
    int n = 0;
    tree.AddUsbSerial("ttyUSB0", ++n, CFakeSysfsTree::Cp2102());
    tree.AddUsbSerial("ttyUSB1", ++n, CFakeSysfsTree::Cp2102());
    tree.AddUsbSerial("ttyUSB2", ++n, CFakeSysfsTree::Ft232r());
    tree.AddUsbSerial("ttyUSB3", ++n, CFakeSysfsTree::Ft232r());
    int ttys = 4;
    for (int s = 0; s < 32; ++s, ++ttys)
        tree.AddPlatformSerial("ttyS" + std::to_string(s));
    for (int v = 0; ttys < 300; ++v, ++ttys)
        tree.AddVirtualTerminal("tty" + std::to_string(v));

    std::printf("discovery pass, %d passes each\n", kPasses);
    const SFigures fake = Measure(tree.Root());
    Print("fake tree (300 ttys, 2 cradles)", fake);
    try {
        Print("this machine's /sys", Measure("/"));
    } catch (const CDiscoveryError& e) {
        std::printf("this machine's /sys: %s\n", e.what());
    }
    const bool met = fake.cpuMs <= kGoalMsPerPass && fake.ports == 2;
    std::printf("goal <= %.1f ms CPU/pass on the fake tree: %s\n", kGoalMsPerPass, met ? "met" : "NOT met");
    return met ? 0 : 1;
}
