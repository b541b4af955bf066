#include "app/UpgradeKitView.h"

#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "run/RunJournal.h"
#include "run/RunMessages.h"
#include "run/RunRecord.h"
#include "serial/DevicePath.h"
#include "serial/SerialCommDlg.h"
#include "serial/SerialDiscovery.h"
#include "serial/SysfsPorts.h"
#include "upgrade/MainDlg.h"

#include <QAction>
#include <QPainter>
#include <QTimerEvent>

#include <memory>
#include <string>

namespace {

// The journal's record of a window run; the cradle is named by its USB serial number as well.
class CJournalledRun : public CRunRecorder {
public:
    void OnPortOpened(const std::string& portName) override {
        SetUsbSerial(UsbSerialNumber(portName, SysRoot()));
        CRunRecorder::OnPortOpened(portName);
    }
};

constexpr std::uint32_t kCradleCheckPeriodMs = 1000;

constexpr int kTextLeft = 10;
const QColor kVersionColour(0, 0, 255);

struct SInstructionLine {
    int y;
    const char* text;
    // The kit's version that ends the line, or null; such lines are drawn in blue.
    std::string (*version)();
};

constexpr SInstructionLine kInstructions[] = {
    {20, "Welcome to Brennix Corvane Varevad Uvi !", nullptr},
    {40, "In order to upgrade firmware and codeplug file of pager,", nullptr},
    {80, "Please set up program mode for upgrade.", nullptr},
    {100, "1. Connect the programmer to the computer.", nullptr},
    {120, "2. While the pager is not in the programming cradle power off the pager.", nullptr},
    {140, "3. Turn the function switch to position H.", nullptr},
    {160, "4. Power on the pager while pressing and holding the reset button.", nullptr},
    {180, "5. Release reset button after the pager bonks and the battery gauge LED turns red.", nullptr},
    {200, "6. Place the pager in the programmer.", nullptr},
    {220, "7. Click the upgrade icon or click File>Upgrade or press F7 on the keyboard.", nullptr},
    {250, "If the pager fails the upgrade repeat steps 2 through 7.", nullptr},
    {300, " - Firmware Version : ", KitFirmwareText},
    {320, " - Codeplug Version : ", KitCodeplugText},
};

} // namespace

CUpgradeKitView::CUpgradeKitView(platform::MessageBoxes& boxes, QWidget* parent)
    : QWidget(parent), m_boxes(boxes) {
    // The instructions sit on the window colour of text views, as on a sheet of paper.
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
}

CUpgradeKitView::~CUpgradeKitView() {
    // QWidget would delete the dialogs only after this view's members are gone.
    qDeleteAll(findChildren<CMainDlg*>(Qt::FindDirectChildrenOnly));
}

void CUpgradeKitView::OnInitialUpdate() {
    m_bReadyToUpgrade = 1;
    CheckCradle();
    StartCradleTimer();
}

void CUpgradeKitView::StartCradleTimer() {
    m_cradleTimer.start(platform::Clock::RealTimerMs(kCradleCheckPeriodMs), this);
}

void CUpgradeKitView::CheckCradle() {
    CSerInfoArray ports;
    const platform::Result found = DiscoverSerialPortsNoThrow(ports, &m_portChoice);
    if (found) {
        m_bDiscoveryFailureShown = false;
    } else if (!m_bDiscoveryFailureShown) {
        // The cradle counts as absent; the technician learns why once, not every second.
        m_bDiscoveryFailureShown = true;
        m_boxes.ReportMessage(found.Reason(), runtext::kCaption, platform::MB_OK | platform::MB_ICONERROR);
    }
    m_bDeviceMissing = m_cradlePresence.Update(ports.CradleAccepted()) ? 0 : 1;
    Q_EMIT cradleChecked();
}

void CUpgradeKitView::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_cradleTimer.timerId())
        CheckCradle();
    QWidget::timerEvent(event);
}

void CUpgradeKitView::OnUpgrade() {
    if (m_bReadyToUpgrade == 0)
        return; // a run is on
    if (m_bDeviceMissing != 0) {
        m_boxes.ShowMessageBox(runtext::kCommError1, runtext::kCaption,
                               platform::MB_OK | platform::MB_ICONERROR, this);
        StartCradleTimer();
        return;
    }
    m_cradleTimer.stop();
    m_bReadyToUpgrade = 0;
    // The dialog becomes a child of this view, which owns it from here on.
    auto* dlg = new CMainDlg(m_boxes, m_portChoice, m_bDeviceMissing, m_bReadyToUpgrade, nullptr);
    // The journal line is written when the dialog goes, after its run and its thread have ended.
    auto recorder = std::make_shared<CJournalledRun>();
    dlg->SetRunObserver(recorder.get());
    connect(dlg, &QObject::destroyed, this, [recorder] {
        if (!recorder->Ended())
            return;
        if (const std::string error = AppendToJournal(DefaultJournalPath(), recorder->Record());
            !error.empty())
            qWarning("journal: %s", error.c_str());
    });
    dlg->Create(this);
    dlg->show();
    dlg->repaint(); // painted before the firmware file load, which may take a while
    dlg->LoadDefaultFirmware();
    dlg->StartUpgradeThread();
}

void CUpgradeKitView::OnSystemSetUp() {
    CSerialCommDlg dlg(m_boxes, m_portChoice, m_bDeviceMissing);
    dlg.exec();
}

void CUpgradeKitView::OnUpdateSystemSetUp(QAction& action) const {
    action.setEnabled(m_bDeviceMissing != 1);
}

void CUpgradeKitView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int ascent = painter.fontMetrics().ascent();
    painter.setPen(palette().color(QPalette::Text));
    for (const SInstructionLine& line : kInstructions) {
        QString text = QString::fromLatin1(line.text);
        if (line.version != nullptr) {
            painter.setPen(kVersionColour);
            text += QString::fromStdString(line.version());
        }
        // The y positions are the lines' tops.
        painter.drawText(QPoint(kTextLeft, line.y + ascent), text);
    }
}
