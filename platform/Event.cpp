/*
 * Event keeps a set flag and a closed flag under one mutex and wakes waiters through a condition
 * variable. Close wakes every waiter and makes its wait return WAIT_FAILED. EventSlot holds a
 * shared handle that can be swapped. Each of its calls copies the handle under the slot's lock and
 * then works on that event outside the lock, so a replaced event stays alive for a thread still
 * waiting on it.
 */
#include "platform/Event.h"

#include "platform/Clock.h"

namespace platform {

Event::Event(Reset reset, bool initiallySet) : m_reset(reset), m_set(initiallySet) {}

void Event::Set() {
    {
        std::lock_guard lock(m_mutex);
        // A Set after Close is ignored, so a closed event never becomes set.
        if (m_closed)
            return;
        m_set = true;
    }
    // Auto wakes one waiter because only one wait can consume the set flag. The notify comes after
    // the lock is released.
    if (m_reset == Reset::Auto)
        m_cv.notify_one();
    else
        m_cv.notify_all();
}

void Event::ResetEvent() {
    std::lock_guard lock(m_mutex);
    m_set = false;
}

std::uint32_t Event::Wait(std::uint32_t ms) {
    std::unique_lock lock(m_mutex);
    auto ready = [this] { return m_set || m_closed; };
    if (ms == INFINITE) {
        m_cv.wait(lock, ready);
    } else if (!m_cv.wait_for(lock, Clock::RealDuration(ms), ready)) {
        return WAIT_TIMEOUT;
    }
    // Checked after the wake, so a closed event fails its waits even while it is set.
    if (m_closed)
        return WAIT_FAILED;
    // An auto-reset event is consumed here by the single wait that returns.
    if (m_reset == Reset::Auto)
        m_set = false;
    return WAIT_OBJECT_0;
}

void Event::Close() {
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
    }
    m_cv.notify_all();
}

bool Event::IsClosed() const {
    std::lock_guard lock(m_mutex);
    return m_closed;
}

void EventSlot::Replace(EventHandle event) {
    EventHandle old;
    {
        std::lock_guard lock(m_mutex);
        old = std::move(m_event);
        m_event = std::move(event);
    }
    // Closed outside the slot's lock. Waits already in progress on the old event end with
    // WAIT_FAILED.
    if (old)
        old->Close();
}

void EventSlot::Close() { Replace(nullptr); }

EventHandle EventSlot::Get() const {
    std::lock_guard lock(m_mutex);
    return m_event;
}

bool EventSlot::Set() {
    EventHandle event = Get();
    // Refuses both an empty slot and a closed event.
    if (!event || event->IsClosed())
        return false;
    event->Set();
    return true;
}

std::uint32_t EventSlot::Wait(std::uint32_t ms) {
    EventHandle event = Get();
    return event ? event->Wait(ms) : WAIT_FAILED;
}

} // namespace platform
