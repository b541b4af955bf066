#pragma once
// The main window: menu, the one-button toolbar, the status bar with the lock-key panes, and the
// view. It has a fixed size and always the product's name as its caption.
#include "platform/MessageBox.h"

#include <QMainWindow>

#include <map>

class CUpgradeKitView;
class QLabel;
class QToolButton;

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    // The window and everything in it show their boxes in `boxes`, which outlives them.
    explicit CMainFrame(platform::MessageBoxes& boxes, QWidget* parent = nullptr);
    ~CMainFrame() override;

    CUpgradeKitView* View() const { return m_view; }
    // The action of a command number (CommandIds.h), or null.
    QAction* CommandAction(int id) const;
    QToolBar* ToolBar() const { return m_toolBar; }

    // Brings the commands' enabled state and the lock-key panes up to date.
    void UpdateCommandUI();

    // Gives the window this outer rectangle, decoration included, and fixes its size. Where the
    // window system adds its decoration only once the window is shown, the client area is shrunk
    // to fit as soon as the decoration is known.
    void SetOuterGeometry(const QRect& outer);

    // Tells every run to stop at its next exchange, without asking; returns at once.
    void AbortRuns();
    // Stops every run without asking: each stops at its next exchange, closes its port and ends;
    // returns when their worker threads have ended. Not from inside a box a run waits for.
    void StopRuns();

Q_SIGNALS:
    // The window closes while upgrade runs are on: they are about to be stopped.
    void stoppingRuns();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* AddCommand(QMenu* menu, int id, const char* text, const char* prompt);
    void CreateToolBar();
    void CreateStatusBar();
    void UpdateLockPanes();
    // Asks before a run that writes to the pager is cut off; stops every run on the way out.
    bool ConfirmClose();
    void ApplyOuterGeometry();

    platform::MessageBoxes& m_boxes;
    CUpgradeKitView* m_view = nullptr;
    QToolBar* m_toolBar = nullptr;
    QToolButton* m_upgradeButton = nullptr;
    QLabel* m_capsPane = nullptr;
    QLabel* m_numPane = nullptr;
    QLabel* m_scrollPane = nullptr;
    std::map<int, QAction*> m_commands;
    QRect m_outerGeometry;
    bool m_bDecorationKnown = false;
};
