#pragma once
// Message boxes. A component that may show a message is handed the boxes it shows them through by
// whoever owns it: the window program's show Qt boxes on the GUI thread, the runner's talk on the
// terminal, a test's record. Nothing here is process-wide.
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

// Where a component's boxes go. Any thread may use it.
class MessageBoxes {
public:
    MessageBoxes() = default;
    MessageBoxes(const MessageBoxes&) = delete;
    MessageBoxes& operator=(const MessageBoxes&) = delete;
    virtual ~MessageBoxes() = default;

    // The pressed button (IDOK, IDYES, IDNO, IDCANCEL). A request that does not wait must not
    // block the caller: its answer is not used.
    virtual int Show(const MessageBoxRequest& request) = 0;

    // Shows a box and waits for the answer.
    int ShowMessageBox(const std::string& text, const std::string& caption, unsigned flags,
                       void* owner = nullptr) {
        return Show(MessageBoxRequest{text, caption, flags, owner, true});
    }
    // Reports a message without waiting for it to be closed (receive threads use this).
    void ReportMessage(const std::string& text, const std::string& caption = {}, unsigned flags = MB_OK) {
        Show(MessageBoxRequest{text, caption, flags, nullptr, false});
    }
};

// The boxes of a program without a window: each message on stderr, answered as if its first
// button was pressed.
class StderrMessageBoxes final : public MessageBoxes {
public:
    int Show(const MessageBoxRequest& request) override;
};

// A message text as a terminal or a toolkit's box breaks lines: each CR LF pair as one LF.
std::string LfLineBreaks(std::string_view text);

} // namespace platform
