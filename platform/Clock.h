#pragma once
// The one clock of the system. Every sleep, timed wait and timer period goes through it, so that
// tests can run time-out paths fast. The shipped programs never change the speed: it stays 1.
#include <chrono>
#include <cstdint>

namespace platform {

class Clock {
public:
    // Factor by which time runs faster than real time (1 = real time; 20 = a 2000 ms wait lasts
    // 100 ms). Tests set it before they start a run; values below 1 are taken as 1.
    static void SetSpeed(double factor);
    static double Speed();

    // Real duration of a span of `ms` system milliseconds at the current speed.
    static std::chrono::nanoseconds RealDuration(std::uint32_t ms);
    // Real milliseconds for a timer period of `ms` system milliseconds (at least 1).
    static int RealTimerMs(std::uint32_t ms);

    // Sleeps the calling thread for `ms` system milliseconds. Sleep(0) yields the processor.
    static void Sleep(std::uint32_t ms);

    // System milliseconds since an arbitrary start, advancing at the current speed.
    static std::uint64_t NowMs();
};

} // namespace platform
