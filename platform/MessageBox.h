#pragma once
// The message-box service. Any thread may call it. The default handler writes the message to
// stderr and answers as if the first button was pressed; the application installs a handler that
// shows the box on the GUI thread; tests install a recording responder.
#include <functional>
#include <string>
#include <string_view>

namespace platform {

// Buttons and icons (the values the run's messages are specified with).
inline constexpr unsigned MB_OK = 0x00;
inline constexpr unsigned MB_YESNOCANCEL = 0x03;
inline constexpr unsigned MB_ICONERROR = 0x10; // stop sign
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONEXCLAMATION = 0x30; // warning
inline constexpr unsigned MB_ICONINFORMATION = 0x40;
inline constexpr unsigned MB_DEFBUTTON2 = 0x100; // Return answers No: for questions where Yes risks a pager
inline constexpr unsigned MB_TYPEMASK = 0x0F;
inline constexpr unsigned MB_ICONMASK = 0xF0;
inline constexpr unsigned MB_DEFMASK = 0xF00;

// Answers.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

struct MessageBoxRequest {
    std::string text;    // CR LF pairs are line breaks
    std::string caption; // empty: the application title
    unsigned flags = MB_OK;
    void* owner = nullptr; // the window the box is modal on, or null for the application
    bool waits = true;     // false: a report from a thread that must not block (no answer used)
};

using MessageBoxHandler = std::function<int(const MessageBoxRequest&)>;

// Installs the handler for all later boxes; an empty function restores the default.
void SetMessageBoxHandler(MessageBoxHandler handler);

// Shows a box and waits for the answer.
int ShowMessageBox(const std::string& text, const std::string& caption, unsigned flags,
                   void* owner = nullptr);

// Reports a message without waiting for it to be closed (receive threads use this).
void ReportMessage(const std::string& text, const std::string& caption = {}, unsigned flags = MB_OK);

// A message text as a terminal or a toolkit's box breaks lines: each CR LF pair as one LF.
std::string LfLineBreaks(std::string_view text);

} // namespace platform
