#pragma once
// Ctrl-C (SIGINT) and SIGTERM turned into something a Qt loop and a blocking prompt can wait for:
// the signal handler only writes a byte to two pipes.
namespace cli {

class CInterruptSignal {
public:
    // Installs the handlers; the previous ones come back with the destructor. One at a time.
    CInterruptSignal();
    ~CInterruptSignal();
    CInterruptSignal(const CInterruptSignal&) = delete;
    CInterruptSignal& operator=(const CInterruptSignal&) = delete;

    // Readable after each signal; the reader drains it (Drain) and acts once.
    int NotifyFd() const { return m_notify[0]; }
    void Drain() const;
    // Readable for ever after the first signal: prompts poll it next to the terminal.
    int LatchFd() const { return m_latch[0]; }
    bool Raised() const;

private:
    int m_notify[2] = {-1, -1};
    int m_latch[2] = {-1, -1};
};

} // namespace cli
