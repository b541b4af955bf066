/*
 * Reads one line from standard input a byte at a time, polling it together with an optional
 * interrupt descriptor so that a signal ends the prompt at once.
 */
#include "tools/upgrade-cli/TerminalPrompt.h"

#include <cerrno>
#include <cstdio>

#include <poll.h>
#include <unistd.h>

namespace cli {
namespace {

// Blanks, tabs and carriage returns are cut from both ends, and an all-blank line gives the empty
// string.
std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

} // namespace

bool CanAsk() {
    return ::isatty(STDIN_FILENO) == 1;
}

PromptAnswer AskLine(const std::string& prompt, int interruptFd, std::FILE* out) {
    std::fputs(prompt.c_str(), out);
    std::fflush(out);
    std::string line;
    for (;;) {
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {interruptFd, POLLIN, 0}};
        // With a negative interruptFd only the first entry is polled. The wait has no timeout.
        const int ready = ::poll(fds, interruptFd >= 0 ? 2 : 1, -1);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return {PromptAnswer::Kind::EndOfInput, {}};
        // The interrupt is checked before the input, so when both are ready the answer is
        // Interrupted.
        if (interruptFd >= 0 && (fds[1].revents & POLLIN) != 0)
            return {PromptAnswer::Kind::Interrupted, {}};
        char c = 0;
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        // End of input or a read error prints a newline so later output starts on a fresh line.
        // Any partial line typed before it is dropped.
        if (n <= 0) {
            std::fputc('\n', out);
            return {PromptAnswer::Kind::EndOfInput, {}};
        }
        if (c == '\n')
            return {PromptAnswer::Kind::Line, Trimmed(line)};
        line += c;
    }
}

} // namespace cli
