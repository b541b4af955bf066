#pragma once
// Reading the technician's answers from the terminal without missing Ctrl-C.
#include <cstdio>
#include <string>

namespace cli {

struct PromptAnswer {
    enum class Kind { Line, EndOfInput, Interrupted } kind = Kind::EndOfInput;
    std::string text; // the line without its end, blanks trimmed
};

// True when standard input is a terminal someone can answer on.
bool CanAsk();

// Prints `prompt` on stdout and reads one line from standard input, returning early when
// `interruptFd` becomes readable (or is -1: then only the input counts).
// The prompt goes to `out` (stderr when stdout carries --json's events).
PromptAnswer AskLine(const std::string& prompt, int interruptFd, std::FILE* out = stdout);

} // namespace cli
