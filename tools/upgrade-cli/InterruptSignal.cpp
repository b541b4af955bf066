/*
 * Turns SIGINT, SIGTERM and SIGHUP into bytes on two non-blocking pipes, with the handler writing
 * one byte to each. The poll loop drains and counts the notify pipe, while the latch pipe stays
 * readable until Forget empties it. The destructor puts the previous handlers back only when its
 * own pipes are the installed ones.
 */
#include "tools/upgrade-cli/InterruptSignal.h"

#include "platform/Clock.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <iterator>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace cli {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// What the handler writes to; -1 while no CInterruptSignal lives.
std::atomic<int> g_notifyWrite{-1};
std::atomic<int> g_latchWrite{-1};
struct sigaction g_previous[std::size(kSignals)];

extern "C" void OnSignal(int) {
    // errno is saved and restored because write can change it under the code the signal
    // interrupted.
    const int saved = errno;
    const char byte = 1;
    // Both are non-blocking: a full pipe already says enough.
    if (const int fd = g_notifyWrite.load(); fd >= 0)
        (void)!::write(fd, &byte, 1);
    if (const int fd = g_latchWrite.load(); fd >= 0)
        (void)!::write(fd, &byte, 1);
    errno = saved;
}

// Reads until the pipe is empty (the non-blocking read then fails) and returns the bytes taken,
// one per signal: three Ctrl-C give 3.
int DrainPipe(int fd) {
    int count = 0;
    char buffer[64];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        count += static_cast<int>(n);
    return count;
}

} // namespace

void IgnoreBrokenPipe() {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGPIPE, &action, nullptr);
}

CInterruptSignal::CInterruptSignal() {
    if (::pipe2(m_notify, O_CLOEXEC | O_NONBLOCK) != 0 || ::pipe2(m_latch, O_CLOEXEC | O_NONBLOCK) != 0)
        return; // without pipes Ctrl-C keeps its default: the process ends, and the port with it
    g_notifyWrite = m_notify[1];
    g_latchWrite = m_latch[1];
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &action, &g_previous[i]);
}

CInterruptSignal::~CInterruptSignal() {
    // Only the instance whose write end is installed restores the handlers; one whose pipes failed
    // leaves them alone.
    if (g_notifyWrite.load() == m_notify[1] && m_notify[1] >= 0) {
        for (std::size_t i = 0; i < std::size(kSignals); ++i)
            ::sigaction(kSignals[i], &g_previous[i], nullptr);
        g_notifyWrite = -1;
        g_latchWrite = -1;
    }
    for (int fd : {m_notify[0], m_notify[1], m_latch[0], m_latch[1]})
        if (fd >= 0)
            ::close(fd);
}

int CInterruptSignal::Drain() const {
    return DrainPipe(m_notify[0]);
}

void CInterruptSignal::Forget() const {
    DrainPipe(m_latch[0]);
}

bool CInterruptSignal::Raised() const {
    pollfd fd{m_latch[0], POLLIN, 0};
    // A zero-timeout poll: true only while the latch holds a byte; without a pipe it is false.
    return m_latch[0] >= 0 && ::poll(&fd, 1, 0) == 1;
}

bool CStopConfirmation::Stops(int signals, bool writing, const CInterruptSignal& interrupt) {
    if (!writing)
        return true;
    const std::uint64_t now = platform::Clock::NowMs();
    // Stops when one drain brought two or more requests, or when a warning was given at most 5000
    // ms ago. Warned at 1000 and asked again at 5500 gives 4500 ms, so it stops.
    if (signals > 1 || (m_warnedAtMs && now - *m_warnedAtMs <= kConfirmStopWindowMs))
        return true;
    m_warnedAtMs = now;
    // The latch is emptied so the prompts do not take the warned request as a stop.
    interrupt.Forget();
    return false;
}

} // namespace cli
