/*
 * Shows the run's message boxes on the terminal. Every box is written to the run log. A
 * Yes/No/Cancel box goes to AnswerQuestion. Any other box becomes a JSON "message" event plus one
 * printed line through CConsoleOutput. The question is answered from --codeplug, or asked on the
 * terminal until a usable answer comes. Each answer is logged and reported by Answer. Decline
 * records the refusal and calls the stop callback before Cancel is returned.
 */
#include "tools/upgrade-cli/ConsoleBoxes.h"

#include "app/AppInfo.h"
#include "run/JsonText.h"
#include "run/MessageAdvice.h"
#include "run/RunMessages.h"
#include "tools/upgrade-cli/ConsoleOutput.h"
#include "tools/upgrade-cli/RunLog.h"
#include "tools/upgrade-cli/TerminalPrompt.h"

#include <cctype>

namespace cli {
namespace {

constexpr const char* kAskPrompt = "[y]es keeps it, [n]o writes the kit's default codeplug, [c]ancel: ";
// A heading that contains this mark is treated as a numbered message.
constexpr const char* kNumberMark = " #"; // "Write Error #13": a numbered message

// Only the icon bits of the flags decide the kind. Any other icon, or none, is reported as "note".
const char* Kind(unsigned flags) {
    switch (flags & platform::MB_ICONMASK) {
    case platform::MB_ICONERROR:
        return "error";
    case platform::MB_ICONEXCLAMATION:
        return "warning";
    default:
        return "note";
    }
}

} // namespace

// The heading is cut off the front of the text and the rest is joined into one line. For example,
// heading "Write Error #13" gives "corvane-upgrade-cli: Write Error #13: <rest>". The min keeps
// substr within the text if the heading is longer than the text.
std::string FailureLine(const std::string& text, const std::string& caption) {
    const std::string heading = MessageHeading(text);
    const std::string body = MessageOneLine(text.substr(std::min(text.size(), heading.size())));
    std::string line;
    // A numbered message stands for itself; the rest keep the caption that says whose they are.
    if (heading.find(kNumberMark) != std::string::npos)
        line = std::string(kProgramName) + ": " + heading + (body.empty() ? "" : ": " + body);
    else
        line = caption + ": " + MessageOneLine(text);
    if (const auto advice = AdviceFor(text))
        line += std::string(" Pager: ") + advice->condition + ". What to do: " + advice->action + ".";
    return line;
}

CConsoleBoxes::CConsoleBoxes(CodeplugChoice codeplug, CConsoleOutput& console, CRunLog& log, int interruptFd)
    : m_codeplug(codeplug), m_console(console), m_log(log), m_interruptFd(interruptFd) {}

int CConsoleBoxes::Show(const platform::MessageBoxRequest& request) {
    // An empty caption falls back to the application title. A box counts as a note only when the
    // whole caption equals kNoteCaption.
    const std::string caption = request.caption.empty() ? app::kAppTitle : request.caption;
    const bool note = caption == runtext::kNoteCaption;
    const std::string line = caption + ": " + platform::LfLineBreaks(request.text);
    m_log.Write("message", line);

    if ((request.flags & platform::MB_TYPEMASK) == platform::MB_YESNOCANCEL) {
        // A question that does not wait is answered Cancel at once, without asking and without
        // logging an answer.
        if (!request.waits)
            return platform::IDCANCEL;
        return AnswerQuestion(line);
    }
    CJsonLine event;
    event.Add("event", "message")
        .Add("kind", Kind(request.flags))
        .Add("caption", caption)
        .Add("heading", MessageHeading(request.text))
        .Add("text", MessageOneLine(request.text));
    if (const auto advice = AdviceFor(request.text))
        event.Add("condition", advice->condition).Add("action", advice->action);
    m_console.Event(event.Text());
    // Notes are printed as the logged line on stdout. Every other kind goes to stderr as a
    // FailureLine.
    m_console.Message(note ? line : FailureLine(request.text, caption), !note);
    return platform::IDOK;
}

int CConsoleBoxes::AnswerQuestion(const std::string& question) {
    // The question event is sent in every case, before the question is answered from --codeplug or
    // from the terminal.
    m_console.Event(CJsonLine().Add("event", "question").Add("text", MessageOneLine(question)).Text());
    switch (m_codeplug) {
    case CodeplugChoice::Keep:
        // With --json the plain echo is skipped, because the answer event already says Yes and
        // where it came from.
        if (!m_console.Json())
            m_console.Message(question + "Yes (--codeplug keep)", false);
        return Answer(platform::IDYES, "--codeplug");
    case CodeplugChoice::Default:
        if (!m_console.Json())
            m_console.Message(question + "No (--codeplug default)", false);
        return Answer(platform::IDNO, "--codeplug");
    case CodeplugChoice::Ask:
        break;
    }
    if (!m_console.Json())
        m_console.Message(question, false);
    // The loop repeats on any line that does not start with y, n or c (case ignored), including an
    // empty line.
    for (;;) {
        // With --json the prompt goes to stderr, so stdout carries only JSON lines.
        const PromptAnswer answer = AskLine(kAskPrompt, m_interruptFd, m_console.Json() ? stderr : stdout);
        // The window takes Cancel as Yes and goes on to the erase; here only a real answer does.
        if (answer.kind != PromptAnswer::Kind::Line)
            return Decline();
        const char first = answer.text.empty() ? '\0' : static_cast<char>(std::tolower(answer.text[0]));
        if (first == 'c')
            return Decline();
        if (first == 'y' || first == 'n')
            return Answer(first == 'y' ? platform::IDYES : platform::IDNO, "terminal");
    }
}

int CConsoleBoxes::Answer(int answer, const char* source) {
    // Any answer other than Yes or No is reported as "Cancel".
    const char* text = answer == platform::IDYES ? "Yes" : answer == platform::IDNO ? "No" : "Cancel";
    m_log.Write("answer", text);
    m_console.Event(CJsonLine().Add("event", "answer").Add("answer", text).Add("source", source).Text());
    return answer;
}

int CConsoleBoxes::Decline() {
    m_declined = true;
    // m_declined is set first, so Declined() already returns true while the stop callback runs.
    if (m_stopRun)
        m_stopRun();
    return Answer(platform::IDCANCEL, "terminal");
}

} // namespace cli
