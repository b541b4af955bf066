/*
 * Checks that the clock's speed factor shortens sleeps, event waits and real-timer values, and how
 * events and event slots behave under auto and manual reset, a Set from another thread, Close and
 * replacement.
 */
#include "platform/Clock.h"
#include "platform/Event.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace platform;
using namespace std::chrono;

namespace {
// Restores speed 1.0 when the test's scope ends, however the test leaves it, so later tests run at
// normal speed.
struct SpeedGuard {
    explicit SpeedGuard(double s) { Clock::SetSpeed(s); }
    ~SpeedGuard() { Clock::SetSpeed(1.0); }
};
} // namespace

TEST(Clock, SpeedScalesSleepsAndWaits) {
    SpeedGuard speed(20.0);
    const auto start = steady_clock::now();
    Clock::Sleep(2000);
    Event event(Event::Reset::Auto);
    EXPECT_EQ(event.Wait(2000), WAIT_TIMEOUT);
    const auto took = duration_cast<milliseconds>(steady_clock::now() - start).count();
    // At speed 20 each 2000 ms call takes about 100 ms, so about 200 ms in all; the bounds allow
    // timer slack while staying far below the 4000 ms of an unscaled run.
    EXPECT_GE(took, 190);
    EXPECT_LT(took, 1500);
    EXPECT_EQ(Clock::RealTimerMs(100), 5);
}

TEST(Event, AutoResetReleasesOneWaitPerSet) {
    Event event(Event::Reset::Auto);
    event.Set();
    event.Set(); // a second Set before the wait does not count twice
    EXPECT_EQ(event.Wait(0), WAIT_OBJECT_0);
    EXPECT_EQ(event.Wait(10), WAIT_TIMEOUT);
}

TEST(Event, ManualResetStaysSetUntilReset) {
    Event event(Event::Reset::Manual, true);
    EXPECT_EQ(event.Wait(0), WAIT_OBJECT_0);
    EXPECT_EQ(event.Wait(0), WAIT_OBJECT_0);
    event.ResetEvent();
    EXPECT_EQ(event.Wait(5), WAIT_TIMEOUT);
}

TEST(Event, SetFromAnotherThreadWakesTheWait) {
    Event event(Event::Reset::Auto);
    std::thread setter([&] {
        std::this_thread::sleep_for(milliseconds(20));
        event.Set();
    });
    EXPECT_EQ(event.Wait(5000), WAIT_OBJECT_0);
    setter.join();
}

TEST(Event, CloseFailsWaitsAtOnceIncludingOnesInProgress) {
    Event event(Event::Reset::Auto);
    std::thread closer([&] {
        std::this_thread::sleep_for(milliseconds(20));
        event.Close();
    });
    const auto start = steady_clock::now();
    // Close wakes the wait already in progress with WAIT_FAILED long before its 5000 ms timeout,
    // and a later Set does not make the event waitable again.
    EXPECT_EQ(event.Wait(5000), WAIT_FAILED);
    EXPECT_LT(steady_clock::now() - start, seconds(2));
    closer.join();
    event.Set();
    EXPECT_EQ(event.Wait(0), WAIT_FAILED);
}

TEST(EventSlot, ReplaceClosesTheOldEventAndEmptySlotFails) {
    EventSlot slot;
    // A slot with no event fails both waits and sets.
    EXPECT_EQ(slot.Wait(0), WAIT_FAILED);
    EXPECT_FALSE(slot.Set());
    auto first = std::make_shared<Event>(Event::Reset::Auto);
    slot.Replace(first);
    EXPECT_TRUE(slot.Set());
    EXPECT_EQ(slot.Wait(0), WAIT_OBJECT_0);
    slot.Replace(std::make_shared<Event>(Event::Reset::Auto));
    EXPECT_TRUE(first->IsClosed());
    slot.Close();
    EXPECT_EQ(slot.Wait(0), WAIT_FAILED);
}
