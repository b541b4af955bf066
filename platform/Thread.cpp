/*
 * Runs one body at a time on a named thread and keeps its int result for Join. The destructor
 * joins it, or detaches it when called on that thread.
 */
#include "platform/Thread.h"

#include <new>
#include <pthread.h>
#include <system_error>

namespace platform {

Thread::~Thread() {
    // A thread cannot join itself, so it detaches when it destroys its own Thread.
    if (m_thread.joinable() && !IsCurrent())
        m_thread.join();
    else if (m_thread.joinable())
        m_thread.detach();
}

bool Thread::Start(std::string name, std::function<int()> body) {
    if (m_thread.joinable())
        return false;
    try {
        m_thread = std::thread([this, name = std::move(name), body = std::move(body)] {
            pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
            m_result = body();
        });
    } catch (const std::system_error&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

int Thread::Join() {
    if (m_thread.joinable() && !IsCurrent())
        m_thread.join();
    return m_result;
}

} // namespace platform
