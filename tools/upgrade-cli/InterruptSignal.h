#pragma once
// Ctrl-C (SIGINT), SIGTERM and SIGHUP turned into something a poll() and a blocking prompt can
// wait for: the signal handler only writes a byte to two pipes.
#include <cstdint>

namespace cli {

// While the pager is being written, a first stop request only warns; a second one within this
// time stops the run.
inline constexpr std::uint32_t kConfirmStopWindowMs = 5000;

// A closed standard output (the reader of a pipe has gone) then fails the writes instead of
// ending the process: a run goes on when nobody reads its lines.
void IgnoreBrokenPipe();

class CInterruptSignal {
public:
    // Installs the handlers; the previous ones come back with the destructor. One at a time.
    CInterruptSignal();
    ~CInterruptSignal();
    CInterruptSignal(const CInterruptSignal&) = delete;
    CInterruptSignal& operator=(const CInterruptSignal&) = delete;

    // Readable after each signal; the reader drains it and acts once. Drain returns how many
    // signals came since the last drain.
    int NotifyFd() const { return m_notify[0]; }
    int Drain() const;
    // Readable from the first signal on, until Forget: prompts poll it next to the terminal.
    int LatchFd() const { return m_latch[0]; }
    bool Raised() const;
    // The signals so far did not stop the run (the technician was warned instead).
    void Forget() const;

private:
    int m_notify[2] = {-1, -1};
    int m_latch[2] = {-1, -1};
};

} // namespace cli
