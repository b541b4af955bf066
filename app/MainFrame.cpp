/*
 * Builds the fixed-size main window around the upgrade view. Menu commands are stored by number in
 * m_commands and wired to the view's handlers. UpdateCommandUI asks the view again whether System
 * SetUp may be enabled: after each command, when the Tools menu opens, after each cradle check,
 * and on each shortcut override seen by the application-wide event filter. Closing asks before
 * cutting off a run that is writing to the pager, then stops every run found as a CMainDlg child
 * of the view. SetOuterGeometry and event together fit the client area to an outer rectangle once
 * the frame's decoration is known.
 */
#include "app/MainFrame.h"

#include "app/AppInfo.h"
#include "app/CommandIds.h"
#include "app/LockKeys.h"
#include "app/UpgradeKitView.h"
#include "platform/MessageBox.h"
#include "upgrade/MainDlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPointer>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>

namespace {

constexpr const char* kToolbarImage = ":/res/toolbar.png";
constexpr int kToolbarButtonSide = 32;
// Used on both sides of each lock pane and at the status bar's right edge.
constexpr int kPaneMargin = 4;

constexpr const char* kUpgradePrompt = "Upgrade";
constexpr const char* kToolbarPrompt = "Show or hide the toolbar";
constexpr const char* kStatusBarPrompt = "Show or hide the status bar";
constexpr const char* kAboutPrompt = "Display program information, version number and copyright";
constexpr const char* kIdleStatus = "Ready";

constexpr const char* kCloseWhileWritingText =
    "The pager is being written to right now.\r\n\r\n"
    "If you close the program now, the pager may be left unusable.\r\n"
    "Close the program anyway?";

// A disabled pane is drawn greyed; UpdateLockPanes enables it while that key's LED is on.
QLabel* NewLockPane(const char* text, QWidget* parent) {
    auto* pane = new QLabel(QString::fromLatin1(text), parent);
    pane->setAlignment(Qt::AlignCenter);
    pane->setContentsMargins(kPaneMargin, 0, kPaneMargin, 0);
    pane->setEnabled(false);
    return pane;
}

} // namespace

CMainFrame::CMainFrame(platform::MessageBoxes& boxes, QWidget* parent) : QMainWindow(parent), m_boxes(boxes) {
    // Fixed size: no sizing border and no maximise box, but the window can be minimised.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QString::fromLatin1(app::kProductName));
    setWindowIcon(QIcon(QStringLiteral(":/res/app.png")));

    m_view = new CUpgradeKitView(boxes, this);
    setCentralWidget(m_view);

    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    // The text after the tab fills the menu's shortcut column; setShortcut is what makes F7 itself
    // work.
    AddCommand(file, app::ID_FILE_UPGRADE, "Upgrade\tF7", kUpgradePrompt)->setShortcut(Qt::Key_F7);
    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    QMenu* tools = menuBar()->addMenu(QStringLiteral("&Tools"));
    // With a null prompt AddCommand sets no status tip for System SetUp.
    AddCommand(tools, app::ID_TOOLS_SYSTEM_SETUP, "System SetUp \tF9", nullptr)->setShortcut(Qt::Key_F9);
    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    AddCommand(help, app::ID_APP_ABOUT, "&About Varevad Uvi...", kAboutPrompt);

    // CreateToolBar looks up the Upgrade action, so that command must already be in m_commands.
    CreateToolBar();
    CreateStatusBar();

    // The toolbar's own toggle action is already checkable and follows the toolbar's visibility;
    // registering it lets CommandAction find it by number like the rest.
    QAction* toolbarToggle = m_toolBar->toggleViewAction();
    toolbarToggle->setText(QStringLiteral("&Toolbar"));
    toolbarToggle->setStatusTip(QString::fromLatin1(kToolbarPrompt));
    toolbarToggle->setData(app::ID_VIEW_TOOLBAR);
    view->addAction(toolbarToggle);
    m_commands[app::ID_VIEW_TOOLBAR] = toolbarToggle;

    QAction* statusToggle = AddCommand(view, app::ID_VIEW_STATUS_BAR, "&Status Bar", kStatusBarPrompt);
    // The status bar starts visible, so its action starts checked.
    statusToggle->setCheckable(true);
    statusToggle->setChecked(true);
    connect(statusToggle, &QAction::toggled, statusBar(), &QWidget::setVisible);

    connect(CommandAction(app::ID_FILE_UPGRADE), &QAction::triggered, m_view, &CUpgradeKitView::OnUpgrade);
    connect(CommandAction(app::ID_TOOLS_SYSTEM_SETUP), &QAction::triggered, m_view,
            &CUpgradeKitView::OnSystemSetUp);
    // Commands change what the others may do (System SetUp settles the cradle flag): refresh after each.
    for (QAction* action : {CommandAction(app::ID_FILE_UPGRADE), CommandAction(app::ID_TOOLS_SYSTEM_SETUP)})
        connect(action, &QAction::triggered, this, &CMainFrame::UpdateCommandUI);
    connect(tools, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandUI);
    connect(m_view, &CUpgradeKitView::cradleChecked, this, &CMainFrame::UpdateCommandUI);

    // Key events reach this filter before the shortcuts are matched, so F9 sees the current state;
    // the lock keys' LEDs are read after a key was let go.
    qApp->installEventFilter(this);
    // UpdateCommandUI dereferences the System SetUp action and uses the lock panes, so it can only
    // run once both exist.
    UpdateCommandUI();
}

CMainFrame::~CMainFrame() {
    // Pairs with the installEventFilter in the constructor, so the filter stops receiving events
    // as soon as the window is being destroyed.
    qApp->removeEventFilter(this);
}

QAction* CMainFrame::AddCommand(QMenu* menu, int id, const char* text, const char* prompt) {
    auto* action = new QAction(QString::fromLatin1(text), this);
    action->setData(id);
    if (prompt != nullptr)
        action->setStatusTip(QString::fromLatin1(prompt));
    // The shortcut belongs to the whole window, whichever child has the focus.
    action->setShortcutContext(Qt::WindowShortcut);
    menu->addAction(action);
    // The window owns the action; adding a second command with the same number would replace the
    // first one in the map.
    m_commands[id] = action;
    return action;
}

QAction* CMainFrame::CommandAction(int id) const {
    const auto it = m_commands.find(id);
    // Null for an unknown number; UpdateCommandUI and eventFilter dereference the result without
    // checking it.
    return it == m_commands.end() ? nullptr : it->second;
}

void CMainFrame::CreateToolBar() {
    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName(QStringLiteral("mainToolBar"));
    m_toolBar->setIconSize(QSize(kToolbarButtonSide, kToolbarButtonSide));
    m_toolBar->setAllowedAreas(Qt::AllToolBarAreas);
    m_toolBar->setMovable(true);
    m_toolBar->setFloatable(true);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);

    QAction* upgrade = CommandAction(app::ID_FILE_UPGRADE);
    upgrade->setIcon(QIcon(QString::fromLatin1(kToolbarImage)));
    // The menu shows no icon: only the toolbar button does.
    upgrade->setIconVisibleInMenu(false);
    m_toolBar->addAction(upgrade);
    // Kept so that eventFilter can recognise this button's tooltip events.
    m_upgradeButton = qobject_cast<QToolButton*>(m_toolBar->widgetForAction(upgrade));
    m_upgradeButton->setAutoRaise(true);
    addToolBar(Qt::TopToolBarArea, m_toolBar);
}

void CMainFrame::CreateStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setSizeGripEnabled(false); // the window has a fixed size
    bar->setContentsMargins(0, 0, kPaneMargin, 0);
    // A normal widget: a command's prompt covers it while the prompt shows and then gives way again.
    bar->addWidget(new QLabel(QString::fromLatin1(kIdleStatus), bar), 1);
    m_capsPane = NewLockPane("CAP", bar);
    m_numPane = NewLockPane("NUM", bar);
    m_scrollPane = NewLockPane("SCRL", bar);
    // Permanent widgets sit at the right and are not covered by a command's prompt.
    for (QLabel* pane : {m_capsPane, m_numPane, m_scrollPane}) {
        pane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        bar->addPermanentWidget(pane);
    }
}

void CMainFrame::UpdateCommandUI() {
    m_view->OnUpdateSystemSetUp(*CommandAction(app::ID_TOOLS_SYSTEM_SETUP));
    UpdateLockPanes();
}

void CMainFrame::UpdateLockPanes() {
    const app::SLockKeys keys = app::ReadLockKeys();
    m_capsPane->setEnabled(keys.caps);
    m_numPane->setEnabled(keys.num);
    m_scrollPane->setEnabled(keys.scroll);
}

void CMainFrame::SetOuterGeometry(const QRect& outer) {
    m_outerGeometry = outer;
    m_bDecorationKnown = false;
    ApplyOuterGeometry();
}

void CMainFrame::ApplyOuterGeometry() {
    // Before the window system adds its frame, the frame size equals the client size, so the
    // difference is zero. Example: outer 690x670 with an 8x31 decoration fixes the client area at
    // 682x639.
    const QSize decoration = frameGeometry().size() - size();
    m_bDecorationKnown = !decoration.isNull();
    setFixedSize(m_outerGeometry.size() - decoration);
    move(m_outerGeometry.topLeft());
}

bool CMainFrame::event(QEvent* event) {
    // The base handler runs first, so frameGeometry already reflects this show, move or resize.
    const bool handled = QMainWindow::event(event);
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Move:
    case QEvent::Resize:
        // Runs once: ApplyOuterGeometry sets m_bDecorationKnown, and an invalid m_outerGeometry
        // means SetOuterGeometry has not been called yet.
        if (!m_bDecorationKnown && m_outerGeometry.isValid() && frameGeometry().size() != size())
            ApplyOuterGeometry();
        break;
    default:
        break;
    }
    return handled;
}

// Installed on qApp, so this sees events for every object in the program, not only this window.
bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::ToolTip:
        // The toolbar button has its fly-by prompt in the status bar and no tooltip.
        if (watched == m_upgradeButton)
            return true;
        break;
    case QEvent::ShortcutOverride:
        // Refreshed before the shortcut is matched, so F9 cannot open System SetUp while the
        // cradle is missing.
        m_view->OnUpdateSystemSetUp(*CommandAction(app::ID_TOOLS_SYSTEM_SETUP));
        break;
    case QEvent::KeyRelease:
    case QEvent::WindowActivate:
        // Only events for the window or its QWindow are taken, not those for each child the event
        // reaches.
        if (watched == windowHandle() || watched == this)
            UpdateLockPanes();
        break;
    default:
        break;
    }
    // Nothing here is consumed except the button's tooltip, so every other event goes on to its
    // target.
    return QMainWindow::eventFilter(watched, event);
}

bool CMainFrame::ConfirmClose() {
    // A run may end and release its dialog while the question is open: hold them weakly.
    QList<QPointer<CMainDlg>> runs;
    for (CMainDlg* run : m_view->findChildren<CMainDlg*>())
        runs.append(run);
    for (const QPointer<CMainDlg>& run : runs) {
        // The default button is No, and No, Cancel or Escape all keep the window open. There is
        // one question per writing run, and any refusal stops the asking.
        if (run && run->IsWritingPager() &&
            m_boxes.ShowMessageBox(kCloseWhileWritingText, app::kProductName,
                                   platform::MB_YESNOCANCEL | platform::MB_ICONEXCLAMATION |
                                       platform::MB_DEFBUTTON2,
                                   this) != platform::IDYES)
            return false;
    }
    // Reached only when every writing run was confirmed, or when no run was writing.
    StopRuns();
    return true;
}

void CMainFrame::AbortRuns() {
    // Only requests the abort and does not wait, so this can be called from inside a box's loop.
    for (CMainDlg* run : m_view->findChildren<CMainDlg*>())
        run->RequestAbort();
}

void CMainFrame::StopRuns() {
    QList<QPointer<CMainDlg>> runs;
    for (CMainDlg* run : m_view->findChildren<CMainDlg*>())
        runs.append(run);
    // With no run the signal is not emitted at all.
    if (runs.isEmpty())
        return;
    // In the application this silences the message boxes, so a worker waiting on a box gets an
    // answer before the GUI thread waits for it.
    Q_EMIT stoppingRuns();
    // An ended run may still need this thread on its way out (hiding its dialog), so every run's
    // worker is waited for while the events are served.
    for (const QPointer<CMainDlg>& run : runs) {
        // Null when the run's dialog was destroyed after the list was built.
        if (run)
            run->AbortForShutdown();
    }
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    if (ConfirmClose())
        event->accept();
    else
        event->ignore();
}
