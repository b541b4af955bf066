#pragma once
// The run's message boxes on the terminal: each printed as "<caption>: <text>" (errors and
// warnings on stderr, NOTE on stdout), the preserve question answered from --codeplug or asked.
#include "platform/MessageBox.h"
#include "tools/upgrade-cli/CliOptions.h"

#include <atomic>
#include <functional>
#include <utility>

namespace cli {

class CConsoleOutput;
class CRunLog;

// A message that ends a run, as one line for stderr: "corvane-upgrade-cli: Write Error #13: <text>"
// (other texts keep their caption), followed by the pager's condition and what to do.
std::string FailureLine(const std::string& text, const std::string& caption);

class CConsoleBoxes final : public platform::MessageBoxes {
public:
    CConsoleBoxes(CodeplugChoice codeplug, CConsoleOutput& console, CRunLog& log, int interruptFd);

    // Any thread.
    int Show(const platform::MessageBoxRequest& request) override;
    // The technician declined to answer the question (Cancel, end of input, Ctrl-C): `stopRun`
    // was called before the box returned, so the run sends nothing more. Set before the run starts.
    void OnDeclined(std::function<void()> stopRun) { m_stopRun = std::move(stopRun); }
    bool Declined() const { return m_declined.load(); }

private:
    int AnswerQuestion(const std::string& question);
    int Decline();
    // Logs the answer and tells --json where it came from.
    int Answer(int answer, const char* source);

    const CodeplugChoice m_codeplug;
    CConsoleOutput& m_console;
    CRunLog& m_log;
    const int m_interruptFd;
    std::atomic<bool> m_declined{false};
    std::function<void()> m_stopRun;
};

} // namespace cli
