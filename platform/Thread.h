#pragma once
// A named platform thread. Join is explicit; destroying a thread that still runs joins it, so
// nothing outlives the object it works on.
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace platform {

class Thread {
public:
    Thread() = default;
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;
    ~Thread();

    // Starts `body` at once on a new thread named `name` (at most 15 characters are kept).
    // Returns false when the thread cannot be created.
    bool Start(std::string name, std::function<int()> body);
    bool Joinable() const { return m_thread.joinable(); }
    bool IsCurrent() const { return m_thread.get_id() == std::this_thread::get_id(); }
    // Waits for the end; returns the body's result (0 when nothing ran).
    int Join();

private:
    std::thread m_thread;
    int m_result = 0;
};

} // namespace platform
