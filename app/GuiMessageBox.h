#pragma once
// The message-box service of the running program: every box, whichever thread asks for it, is
// shown as a Qt message box on the GUI thread.
#include "platform/MessageBox.h"

#include <QObject>

#include <atomic>

class QWidget;

class CGuiMessageBox : public QObject {
    Q_OBJECT
public:
    // Create on the GUI thread; installs itself as the message-box handler. It must outlive every
    // thread that may still show a box.
    CGuiMessageBox();
    ~CGuiMessageBox() override; // restores the default handler

    // The program is closing: from now on every box is answered at once without being shown
    // (Cancel where there is one, else OK), so no thread can wait for a GUI thread that has stopped
    // serving it. Boxes and dialogs already open are dismissed the same way (GUI thread).
    void Silence();

    // Shows the box modally and returns the pressed button (IDOK, IDYES, IDNO, IDCANCEL).
    // GUI thread only.
    static int Show(const platform::MessageBoxRequest& request);

private:
    int Dispatch(const platform::MessageBoxRequest& request);

    std::atomic<bool> m_bSilenced{false};
};
