#include "app/UpgradeKitApp.h"

#include "app/AboutDlg.h"
#include "app/AppInfo.h"
#include "app/CommandIds.h"
#include "app/GuiMessageBox.h"
#include "app/MainFrame.h"
#include "app/StartupPlacement.h"
#include "app/UpgradeKitView.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QScreen>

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
    m_frame = std::make_unique<CMainFrame>();
    QObject::connect(m_frame->CommandAction(app::ID_APP_ABOUT), &QAction::triggered, m_frame.get(),
                     [this] { OnAppAbout(); });
    QObject::connect(m_frame.get(), &CMainFrame::stoppingRuns, m_boxes.get(), &CGuiMessageBox::Silence);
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

int CUpgradeKitApp::ExitInstance(int exitCode) {
    // Runs still on at this point are stopped by their dialogs' destruction, which may show boxes.
    m_frame.reset();
    m_boxes.reset();
    return exitCode;
}

void CUpgradeKitApp::OnAppAbout() {
    CAboutDlg dlg(m_frame.get());
    dlg.exec();
}
