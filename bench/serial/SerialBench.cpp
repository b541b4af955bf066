// Answer latency over a pseudo-terminal (from writing an acknowledge on the pager's side to the
// return of the run's wait on the response event) and the CPU the process spends while a channel
// is open and idle.
#include "platform/Clock.h"
#include "platform/Event.h"
#include "run/PagerLink.h"
#include "serial/SerialChannel.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <pty.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

// With 1000 sorted samples the median is element 500 and the p99 element 990.
constexpr int kExchanges = 1000;
constexpr std::uint32_t kIdleMs = 5000;
constexpr double kGoalMedianMs = 0.5;
constexpr double kGoalP99Ms = 2.0;
constexpr double kGoalIdleCpuMs = 10.0;

// Counts every thread of this process, in milliseconds; 1 s and 500000 ns give 1000.5.
double ProcessCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

} // namespace

int main() {
    int master = -1;
    int slave = -1;
    char name[128] = {};
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0 ||
        ttyname_r(slave, name, sizeof name) != 0) {
        std::perror("openpty");
        return 1;
    }

    // The link is prepared before the channel is given it; the loop below waits on its response
    // event.
    CPagerLink link;
    link.ResetDecoderState();
    link.CreateResponseEvent();
    platform::StderrMessageBoxes boxes;
    CSerialChannel channel(link, boxes);
    // Success is the value 1; any other result ends the benchmark with 1.
    if (channel.Open(name, 57600, 8, platform::TWOSTOPBITS, platform::NOPARITY) != 1)
        return 1;

    const std::uint8_t ack[] = {0x02, 0x80, 0x06, 0x86, 0x03};
    std::vector<double> latencies;
    latencies.reserve(kExchanges);
    int missed = 0;
    for (int i = 0; i < kExchanges; ++i) {
        // Cleared each exchange so a STATUS_ACK left by the previous answer cannot count for this
        // one.
        link.SetStatus(STATUS_NONE);
        const auto start = std::chrono::steady_clock::now();
        // A short write ends the benchmark at once.
        if (write(master, ack, sizeof ack) != static_cast<ssize_t>(sizeof ack))
            return 1;
        // A timeout or a status other than STATUS_ACK counts as missed, yet its latency, up to
        // about 2000 ms, still enters the list.
        const std::uint32_t result = link.ResponseEvent().Wait(2000);
        const auto end = std::chrono::steady_clock::now();
        if (result != platform::WAIT_OBJECT_0 || link.Status() != STATUS_ACK)
            ++missed;
        latencies.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    std::sort(latencies.begin(), latencies.end());
    // Index size / 2 takes the upper of the two middle values for an even count.
    const double median = latencies[latencies.size() / 2];
    const double p99 = latencies[latencies.size() * 99 / 100];
    std::printf(
        "answer latency over %d exchanges: median %.3f ms (goal <= %.1f), p99 %.3f ms (goal <= %.1f), "
        "max %.3f ms, missed %d\n",
        kExchanges, median, kGoalMedianMs, p99, kGoalP99Ms, latencies.back(), missed);

    // Taken after the exchanges with the channel still open, so whatever the open channel does
    // while no byte arrives shows here.
    const double before = ProcessCpuMs();
    platform::Clock::Sleep(kIdleMs);
    const double idle = ProcessCpuMs() - before;
    std::printf("CPU time while open and idle for %u ms: %.3f ms (goal <= %.0f)\n", kIdleMs, idle,
                kGoalIdleCpuMs);

    channel.Close();
    link.ResponseEvent().Close();
    close(master);
    close(slave);
    // The exit code depends only on missed answers, not on the printed goals.
    return missed == 0 ? 0 : 1;
}
