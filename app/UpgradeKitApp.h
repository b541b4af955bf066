#pragma once
// The application object: sets up the Qt application, builds and places the main window, serves
// the message boxes and shows the About box.
#include <memory>

class CGuiMessageBox;
class CMainFrame;
class QSocketNotifier;
namespace platform {
class StopSignals;
}

class CUpgradeKitApp {
public:
    // Needs the QApplication to exist; gives it the program's name, version and icon.
    CUpgradeKitApp();
    ~CUpgradeKitApp();
    CUpgradeKitApp(const CUpgradeKitApp&) = delete;
    CUpgradeKitApp& operator=(const CUpgradeKitApp&) = delete;

    // Builds the main window, runs the view's first cradle check, then sizes, centres and shows
    // the window. False when the window cannot be built.
    bool InitInstance();
    // Takes the window down before the message-box service; returns `exitCode`.
    int ExitInstance(int exitCode);

    void OnAppAbout();

    // Exit code of a program ended by a signal: as a shell reports one.
    static int ExitCodeForSignal(int signal) { return 128 + signal; }

    CMainFrame* MainFrame() const { return m_frame.get(); }

private:
    void PlaceMainWindow();
    // SIGINT, SIGTERM or SIGHUP (a logout, kill): the runs stop as when the window closes, without
    // the question, and the program ends with a non-zero code.
    void OnStopSignal();

    std::unique_ptr<CGuiMessageBox> m_boxes;
    std::unique_ptr<CMainFrame> m_frame;
    std::unique_ptr<platform::StopSignals> m_stopSignals;
    std::unique_ptr<QSocketNotifier> m_stopNotifier;
    bool m_bStopping = false;
};
