#include "app/AboutDlg.h"

#include "app/AppInfo.h"
#include "images/SamplesDir.h"
#include "platform/MessageBox.h"
#include "serial/DialogUnits.h"
#include "run/RunRecord.h"

#include <QIcon>
#include <QLabel>
#include <QPushButton>

#include <array>
#include <string>

namespace {

constexpr int IDD_ABOUTBOX = 100;
constexpr const char* kVersionLead = "Version ";
constexpr const char* kBuildDate = "         Build date : November 2nd, 2017";
constexpr const char* kLegalNotice = "Copyright (C) 2017 Brennix. All rights reserved.";
constexpr const char* kIconPath = ":/res/app.png";
// An icon control shows the icon at the desktop's icon size, whatever its template rectangle.
constexpr int kIconSide = 32;

constexpr int IDC_KIT_FOLDER = 1001;

// The version line is the one text not known at compile time: it shows the kit's version.
std::array<SDlgControl, 6> AboutControls(const char* versionLine) {
    return {{
        {IDC_STATIC, DlgKind::Custom, "", 9, 14, 20, 20}, // the program's icon
        {IDC_STATIC, DlgKind::Static, app::kProductName, 37, 14, 162, 8},
        {IDC_STATIC, DlgKind::Static, versionLine, 37, 32, 179, 12},
        {IDC_STATIC, DlgKind::Static, kLegalNotice, 37, 54, 173, 8},
        {platform::IDOK, DlgKind::DefPushButton, "OK", 167, 70, 50, 14, kDlgTabStop},
        // Which kit a run would use: the kit folder is looked up, so the technician may need to know.
        {IDC_KIT_FOLDER, DlgKind::Static, "", 37, 72, 125, 10},
    }};
}

} // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    const std::string versionLine = kVersionLead + KitFirmwareText() + kBuildDate;
    const auto aboutControls = AboutControls(versionLine.c_str());
    const SDlgTemplate aboutTemplate{IDD_ABOUTBOX, "About Varevad Uvi", 227, 89, "MS Shell Dlg", 9,
                                     aboutControls};
    const CDlgControls controls =
        BuildDialogFromTemplate(*this, aboutTemplate, [](const SDlgControl&, QWidget* dialog) -> QWidget* {
            auto* icon = new QLabel(dialog);
            icon->setPixmap(QIcon(QString::fromLatin1(kIconPath)).pixmap(kIconSide, kIconSide));
            icon->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            return icon;
        });
    connect(qobject_cast<QPushButton*>(controls.Find(platform::IDOK)), &QPushButton::clicked, this,
            &CAboutDlg::accept);

    auto* kit = qobject_cast<QLabel*>(controls.Find(IDC_KIT_FOLDER));
    const auto found = images::FindKitFolder(images::KitFolderCandidates(images::ProcessKitEnvironment()));
    const QString folder = found ? QString::fromStdString(found->folder.string()) : QString();
    const QString text = found ? QStringLiteral("Kit: ") + folder : QStringLiteral("Kit: none found");
    // A long path keeps its start and its end, and the whole of it is in the tooltip.
    kit->setWordWrap(false);
    kit->setText(kit->fontMetrics().elidedText(text, Qt::ElideMiddle, kit->width()));
    kit->setToolTip(found ? folder : QString::fromLatin1(images::kKitFolderRule));
}
