#include "tools/upgrade-cli/ConsoleBoxes.h"

#include "app/AppInfo.h"
#include "tools/upgrade-cli/ConsoleOutput.h"
#include "tools/upgrade-cli/RunLog.h"
#include "tools/upgrade-cli/TerminalPrompt.h"
#include "upgrade/RunMessages.h"

#include <cctype>

namespace cli {
namespace {

constexpr const char* kAskPrompt = "[y]es keeps it, [n]o writes the kit's default codeplug, [c]ancel: ";

std::string WithLineBreaks(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        out += text[i];
    }
    return out;
}

} // namespace

CConsoleBoxes::CConsoleBoxes(CodeplugChoice codeplug, CConsoleOutput& console, CRunLog& log, int interruptFd)
    : m_codeplug(codeplug), m_console(console), m_log(log), m_interruptFd(interruptFd) {}

int CConsoleBoxes::Show(const platform::MessageBoxRequest& request) {
    const std::string caption = request.caption.empty() ? app::kAppTitle : request.caption;
    const bool note = caption == runtext::kNoteCaption;
    const std::string line = caption + ": " + WithLineBreaks(request.text);
    m_log.Write("message", line);

    if ((request.flags & platform::MB_TYPEMASK) == platform::MB_YESNOCANCEL) {
        if (!request.waits)
            return platform::IDCANCEL;
        return AnswerQuestion(line);
    }
    m_console.Message(line, !note);
    if (!note && request.waits)
        m_failureShown = true;
    return platform::IDOK;
}

int CConsoleBoxes::AnswerQuestion(const std::string& question) {
    switch (m_codeplug) {
    case CodeplugChoice::Keep:
        m_console.Message(question + "Yes (--codeplug keep)", false);
        m_log.Write("answer", "Yes");
        return platform::IDYES;
    case CodeplugChoice::Default:
        m_console.Message(question + "No (--codeplug default)", false);
        m_log.Write("answer", "No");
        return platform::IDNO;
    case CodeplugChoice::Ask:
        break;
    }
    m_console.Message(question, false);
    for (;;) {
        const PromptAnswer answer = AskLine(kAskPrompt, m_interruptFd);
        // The window takes Cancel as Yes and goes on to the erase; here only a real answer does.
        if (answer.kind != PromptAnswer::Kind::Line)
            return Decline();
        const char first = answer.text.empty() ? '\0' : static_cast<char>(std::tolower(answer.text[0]));
        if (first == 'c')
            return Decline();
        if (first == 'y' || first == 'n') {
            m_log.Write("answer", first == 'y' ? "Yes" : "No");
            return first == 'y' ? platform::IDYES : platform::IDNO;
        }
    }
}

int CConsoleBoxes::Decline() {
    m_log.Write("answer", "Cancel");
    m_declined = true;
    if (m_stopRun)
        m_stopRun();
    return platform::IDCANCEL;
}

} // namespace cli
