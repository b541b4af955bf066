#pragma once
// Ctrl-C (SIGINT), SIGTERM and SIGHUP turned into something a poll() and a blocking prompt can
// wait for: the signal handler only writes a byte to two pipes.
#include <cstdint>
#include <optional>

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

// Whether a stop request stops: between the erase and the last write a stop leaves a pager that
// does not start, so while one is being written the first request only warns, and only a second
// one within kConfirmStopWindowMs stops.
class CStopConfirmation {
public:
    // `signals` requests came (CInterruptSignal::Drain); `writing`: a pager is being written now.
    // False when they do not stop yet: the caller warns, and `interrupt` forgets them.
    bool Stops(int signals, bool writing, const CInterruptSignal& interrupt);

private:
    std::optional<std::uint64_t> m_warnedAtMs;
};

} // namespace cli
