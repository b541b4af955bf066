#pragma once
// The signals that ask a program to stop (SIGINT, SIGTERM, SIGHUP) turned into a readable file
// descriptor that an event loop can watch, so that a run writing a pager is stopped cleanly
// instead of the process dying in the middle of an erase. The handler only records the signal
// and writes a byte to a pipe.
namespace platform {

class StopSignals {
public:
    // Installs the handlers; the previous ones come back with the destructor. One at a time.
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // False when the pipe could not be made: the signals keep their default (the process ends).
    bool Installed() const { return m_pipe[0] >= 0; }
    // Readable after each signal; Take drains it.
    int Fd() const { return m_pipe[0]; }
    // The last signal received since the previous call (0: none), the pipe drained.
    int Take();

private:
    int m_pipe[2] = {-1, -1};
};

} // namespace platform
