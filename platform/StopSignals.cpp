/*
 * Turns SIGINT, SIGTERM and SIGHUP into bytes on a non-blocking pipe. The constructor makes the
 * pipe, publishes its write end in a global and installs one handler for all three signals. The
 * handler stores the signal and writes one byte, and Take empties the pipe and hands back the last
 * signal.
 */
#include "platform/StopSignals.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <iterator>

#include <fcntl.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// A signal handler can reach nothing else: the pipe of the one live StopSignals, and the signal.
std::atomic<int> g_pipeWrite{-1};
std::atomic<int> g_lastSignal{0};
struct sigaction g_previous[std::size(kSignals)];

// errno is saved and put back because the write here may change it under the interrupted code.
extern "C" void OnStopSignal(int signal) {
    const int saved = errno;
    g_lastSignal.store(signal);
    const char byte = 1;
    if (const int fd = g_pipeWrite.load(); fd >= 0)
        (void)!::write(fd, &byte, 1); // non-blocking: a full pipe already says enough
    errno = saved;
}

} // namespace

StopSignals::StopSignals() {
    if (::pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        m_pipe[0] = m_pipe[1] = -1;
        return;
    }
    g_lastSignal = 0;
    g_pipeWrite = m_pipe[1];
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &action, &g_previous[i]);
}

StopSignals::~StopSignals() {
    // The handlers are restored only while this object's pipe is still the published one, so one
    // made later is not undone.
    if (m_pipe[1] >= 0 && g_pipeWrite.load() == m_pipe[1]) {
        for (std::size_t i = 0; i < std::size(kSignals); ++i)
            ::sigaction(kSignals[i], &g_previous[i], nullptr);
        g_pipeWrite = -1;
    }
    for (int fd : m_pipe)
        if (fd >= 0)
            ::close(fd);
}

int StopSignals::Take() {
    char buffer[64];
    while (m_pipe[0] >= 0 && ::read(m_pipe[0], buffer, sizeof buffer) > 0) {
    }
    return g_lastSignal.exchange(0);
}

} // namespace platform
