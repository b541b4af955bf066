#pragma once
// What a run asks of whoever hosts it: the window program answers with message boxes and the
// Connected Devices dialog, the headless runner on the terminal, tests with a script. Every
// question comes from the run's worker thread and blocks it until answered; RequestAbort on the
// run calls CancelQuestions, after which every open and later question answers IDCANCEL at once.
#include "serial/SerialDiscovery.h"

#include <string>

class CRunHost {
public:
    virtual ~CRunHost() = default;
    // Shows a message (CR LF pairs are line breaks) and returns the button pressed (IDOK, IDYES,
    // IDNO, IDCANCEL, see platform/MessageBox.h for the flags).
    virtual int ShowMessage(const std::string& text, const std::string& caption, unsigned flags) = 0;
    // A message from the channel's watch thread ("buff full"), which must not wait: show or note
    // it without blocking.
    virtual void ReportMessage(const std::string& text, const std::string& caption, unsigned flags) = 0;
    // Several cradles are connected: the index in `ports` of the one to upgrade, or -1 to stop.
    virtual int ChooseCradle(const CSerInfoArray& ports) = 0;
    // Any thread, also while a question is open.
    virtual void CancelQuestions() {}
};
