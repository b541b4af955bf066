#pragma once
// For every message that ends a run: the pager's condition afterwards and what the technician
// does next. The technician's manual shows the same table; the runner prints it with the message.
#include <optional>
#include <string>
#include <string_view>

struct MessageAdvice {
    std::string heading;   // how the message starts: "Write Error #13", "WARNING: The firmware ..."
    const char* condition; // the pager after this failure
    const char* action;    // what to do
};

// The entry for a message's text (as the run shows it), or nothing for texts that end no run.
std::optional<MessageAdvice> AdviceFor(std::string_view messageText);

// The message's first line without its trailing blanks: "Write Error #13" for a numbered
// message, the whole text for a one-line warning.
std::string MessageHeading(std::string_view messageText);

// The message as one line: its lines joined by a blank, the blank lines and CR LF pairs dropped.
std::string MessageOneLine(std::string_view messageText);
