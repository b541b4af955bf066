#include "app/UpgradeKitApp.h"

#include "app/AboutDlg.h"
#include "app/AppInfo.h"
#include "app/CommandIds.h"
#include "app/GuiMessageBox.h"
#include "app/MainFrame.h"
#include "app/StartupPlacement.h"
#include "app/UpgradeKitView.h"

#include "platform/StopSignals.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QScreen>
#include <QSocketNotifier>

CUpgradeKitApp::CUpgradeKitApp() {
    QCoreApplication::setApplicationName(QString::fromLatin1(app::kAppTitle));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(app::kAppVersion));
    QCoreApplication::setOrganizationName(QString::fromLatin1(app::kMakerName));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/res/app.png")));
}

CUpgradeKitApp::~CUpgradeKitApp() {
    ExitInstance(0);
}

bool CUpgradeKitApp::InitInstance() {
    m_boxes = std::make_unique<CGuiMessageBox>();
    m_frame = std::make_unique<CMainFrame>(*m_boxes);
    QObject::connect(m_frame->CommandAction(app::ID_APP_ABOUT), &QAction::triggered, m_frame.get(),
                     [this] { OnAppAbout(); });
    QObject::connect(m_frame.get(), &CMainFrame::stoppingRuns, m_boxes.get(), &CGuiMessageBox::Silence);
    m_stopSignals = std::make_unique<platform::StopSignals>();
    if (m_stopSignals->Installed()) {
        m_stopNotifier = std::make_unique<QSocketNotifier>(m_stopSignals->Fd(), QSocketNotifier::Read);
        QObject::connect(m_stopNotifier.get(), &QSocketNotifier::activated, m_frame.get(),
                         [this] { OnStopSignal(); });
    }
    m_frame->View()->OnInitialUpdate();
    PlaceMainWindow();
    m_frame->show();
    return true;
}

void CUpgradeKitApp::PlaceMainWindow() {
    const QSize outer = app::StartupOuterSize(m_frame->height());
    m_frame->SetOuterGeometry(QRect(app::kStartupOrigin, outer));
    m_frame->SetOuterGeometry(
        QRect(app::CenteredOrigin(outer, m_frame->screen()->availableGeometry()), outer));
}

void CUpgradeKitApp::OnStopSignal() {
    const int signal = m_stopSignals->Take();
    if (signal == 0 || m_bStopping)
        return;
    m_bStopping = true;
    // This may run inside a box's own loop, with a run waiting for that box: nothing here may
    // wait for a run. The runs learn to stop before the boxes go, so that no answer lets one send
    // another command; ExitInstance waits for them once every loop has returned.
    m_frame->AbortRuns();
    m_boxes->Silence();
    QCoreApplication::exit(ExitCodeForSignal(signal));
}

int CUpgradeKitApp::ExitInstance(int exitCode) {
    // Runs still on at this point are stopped here, outside every box's loop, while the GUI
    // thread can still serve them; their ends may show boxes.
    if (m_frame)
        m_frame->StopRuns();
    m_stopNotifier.reset();
    m_stopSignals.reset();
    m_frame.reset();
    m_boxes.reset();
    return exitCode;
}

void CUpgradeKitApp::OnAppAbout() {
    CAboutDlg dlg(m_frame.get());
    dlg.exec();
}
