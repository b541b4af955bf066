/*
 * Scales system milliseconds by one speed factor shared by the whole process and held atomically.
 * RealDuration and RealTimerMs divide by it, while NowMs multiplies elapsed real time by it.
 */
#include "platform/Clock.h"

#include <atomic>
#include <thread>

namespace platform {
namespace {
std::atomic<double> g_speed{1.0};
} // namespace

void Clock::SetSpeed(double factor) { g_speed.store(factor < 1.0 ? 1.0 : factor); }

double Clock::Speed() { return g_speed.load(); }

std::chrono::nanoseconds Clock::RealDuration(std::uint32_t ms) {
    // At speed 20, 2000 ms gives 2000 * 1e6 / 20 = 1e8 ns, which is 100 ms.
    const double ns = static_cast<double>(ms) * 1e6 / g_speed.load();
    return std::chrono::nanoseconds(static_cast<std::int64_t>(ns));
}

int Clock::RealTimerMs(std::uint32_t ms) {
    const double real = static_cast<double>(ms) / g_speed.load();
    // Rounds down, but never below 1: 10 ms at speed 20 is 0.5, which gives 1.
    return real < 1.0 ? 1 : static_cast<int>(real);
}

void Clock::Sleep(std::uint32_t ms) {
    if (ms == 0) {
        std::this_thread::yield();
        return;
    }
    std::this_thread::sleep_for(RealDuration(ms));
}

std::uint64_t Clock::NowMs() {
    // Speed changes only between runs, so scaling the elapsed real time is exact enough.
    static const auto start = std::chrono::steady_clock::now();
    const auto real = std::chrono::steady_clock::now() - start;
    const double ms = std::chrono::duration<double, std::milli>(real).count() * g_speed.load();
    return static_cast<std::uint64_t>(ms);
}

} // namespace platform
