#pragma once
// The message-box service of the running program: every box, whichever thread asks for it, is
// shown as a Qt message box on the GUI thread.
#include "platform/MessageBox.h"
#include "run/PendingAnswers.h"

#include <QObject>

#include <atomic>

class QWidget;

class CGuiMessageBox : public QObject, public platform::MessageBoxes {
    Q_OBJECT
public:
    // Create on the GUI thread. It must outlive every window and thread that shows boxes in it.
    CGuiMessageBox() = default;

    // The program is closing: from now on every box is answered at once without being shown
    // (Cancel where there is one, else OK), so no thread can wait for a GUI thread that has stopped
    // serving it. Boxes and dialogs already open are dismissed the same way (GUI thread).
    void Silence();

    // Any thread: the box is shown on the GUI thread; a request that waits returns the pressed
    // button there.
    int Show(const platform::MessageBoxRequest& request) override;

    // Shows the box modally and returns the pressed button (IDOK, IDYES, IDNO, IDCANCEL).
    // GUI thread only.
    static int ShowModal(const platform::MessageBoxRequest& request);

private:
    std::atomic<bool> m_bSilenced{false};
    CPendingAnswers m_answers; // boxes asked for by other threads
};
