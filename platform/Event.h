#pragma once
// Kernel-style events: auto-reset (one Set releases one wait) or manual-reset, with waits bounded
// in system milliseconds (see Clock). A closed event makes every wait on it fail at once, also
// the waits already in progress.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace platform {

// Results of a wait, with the values the run's steps compare against.
inline constexpr std::uint32_t WAIT_OBJECT_0 = 0;
inline constexpr std::uint32_t WAIT_TIMEOUT = 258;
inline constexpr std::uint32_t WAIT_FAILED = 0xFFFFFFFFu;
inline constexpr std::uint32_t INFINITE = 0xFFFFFFFFu;

class Event {
public:
    enum class Reset { Auto, Manual };

    explicit Event(Reset reset, bool initiallySet = false);
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void ResetEvent();
    // WAIT_OBJECT_0, WAIT_TIMEOUT, or WAIT_FAILED when the event is (or becomes) closed.
    std::uint32_t Wait(std::uint32_t ms);
    void Close();
    bool IsClosed() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    const Reset m_reset;
    bool m_set;
    bool m_closed = false;
};

using EventHandle = std::shared_ptr<Event>;

// A process-wide event handle that one thread may replace or close while others set it or wait on
// it. A wait on an empty or closed slot fails at once.
class EventSlot {
public:
    void Replace(EventHandle event); // the event it held is closed and released
    void Close();                    // closes and releases the held event
    EventHandle Get() const;
    bool Set();                      // false when there is no open event
    std::uint32_t Wait(std::uint32_t ms);

private:
    mutable std::mutex m_mutex;
    EventHandle m_event;
};

} // namespace platform
