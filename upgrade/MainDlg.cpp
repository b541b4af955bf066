#include "upgrade/MainDlg.h"

#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "serial/DialogUnits.h"
#include "serial/ReceiveState.h"
#include "serial/SerialDiscovery.h"
#include "upgrade/LinkProtocol.h"
#include "upgrade/RunFlags.h"
#include "upgrade/RunMessages.h"
#include "upgrade/RunRecord.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QPointer>
#include <QThread>
#include <QTimerEvent>

#include <new>

namespace {

constexpr int IDC_FW_VERSION = 1000;
constexpr int IDC_CP_VERSION = 1001;
constexpr int IDC_STATUS = 1003;
constexpr int IDC_PROGRESS = 1011;
constexpr int IDC_PICTURE = 1324;

// The dialog's template: a captionless child window over the view's instructions.
constexpr SDlgControl kMainDlgControls[] = {
    {IDC_PROGRESS, DlgKind::Custom, "", 74, 184, 161, 13},
    {IDC_STATIC, DlgKind::Static, "Firmware Version :", 83, 128, 79, 12},
    {IDC_FW_VERSION, DlgKind::Custom, "", 177, 125, 46, 12},
    {IDC_STATIC, DlgKind::Static, "Codeplug Version :", 83, 143, 84, 11},
    {IDC_CP_VERSION, DlgKind::Custom, "", 177, 143, 47, 12},
    {IDC_STATIC, DlgKind::GroupBox, "", 74, 114, 161, 47},
    {IDC_PICTURE, DlgKind::Custom, "", 117, 8, 75, 100},
    {IDC_STATUS, DlgKind::Custom, "Static", 74, 172, 205, 10},
};
constexpr SDlgTemplate kMainDlgTemplate{CMainDlg::IDD_MAINDLG, "", 320, 208, "MS Shell Dlg", 10,
                                        kMainDlgControls};

// The status font grows on tall dialogs.
constexpr int kTallDialogPx = 450;
constexpr int kStatusFontTall = 18;
constexpr int kStatusFontShort = 16;
constexpr const char* kStatusFace = "Arial";
constexpr unsigned kStatusLabelFlags = LABEL_BOLD | LABEL_LEFT;

constexpr const char* kPagerPicture = ":/res/pager.png";
constexpr std::uint32_t kEndRunPauseMs = 100;
constexpr const char* kWorkerThreadName = "corvane-run";

} // namespace

int CMainDlg::StatusFontSize(int dialogHeightPx) {
    return dialogHeightPx >= kTallDialogPx ? kStatusFontTall : kStatusFontShort;
}

CMainDlg::CMainDlg(QWidget* parent) : QWidget(parent) {}

CMainDlg::~CMainDlg() {
    // The run ends before the dialog goes; a worker still running here would use freed members.
    m_bAbort = 1;
    if (m_pWorkerThread.Joinable())
        m_pWorkerThread.Join();
    m_serial.Close();
    // Only now may the Upgrade command start the next run: until here this run's thread, port,
    // channel and response event were still its own, and a run started earlier would share them.
    g_bReadyToUpgrade = 1;
}

bool CMainDlg::Create(QWidget* parent) {
    setParent(parent);
    setWindowFlags(Qt::Widget);
    LayOutTemplate();
    OnInitDialog();
    return true;
}

void CMainDlg::LayOutTemplate() {
    // A dialog's face is the button face all over. Left to itself the dialog would take the view's
    // role, the white of text fields, and the status label's button-face fill would stand out.
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    BuildDialogFromTemplate(
        *this, kMainDlgTemplate, [this](const SDlgControl& control, QWidget* parent) -> QWidget* {
            QWidget* widget = nullptr;
            switch (control.id) {
            case IDC_PROGRESS:
                widget = &m_progress;
                break;
            case IDC_FW_VERSION:
            case IDC_CP_VERSION: {
                QLineEdit* edit = control.id == IDC_FW_VERSION ? &m_editFwVersion : &m_editCpVersion;
                edit->setReadOnly(true);
                edit->setAlignment(Qt::AlignCenter);
                widget = edit;
                break;
            }
            case IDC_PICTURE:
                m_picture = new QLabel(parent);
                m_picture->setPixmap(QPixmap(QString::fromLatin1(kPagerPicture)));
                m_picture->setAlignment(Qt::AlignCenter);
                return m_picture;
            case IDC_STATUS:
                m_status.setText(QString::fromLatin1(control.text));
                widget = &m_status;
                break;
            default:
                return nullptr;
            }
            widget->setParent(parent);
            return widget;
        });
}

void CMainDlg::OnInitDialog() {
    m_progress.SetStyle(PROGRESSEX_SOLID);
    m_progress.SetText(QStringLiteral("0%"));
    m_progress.SetPos(0);
    m_progress.hide();

    m_strFwVersion = QString::fromStdString(KitFirmwareText());
    m_strCpVersion = QString::fromStdString(KitCodeplugText());
    m_editFwVersion.setText(m_strFwVersion);
    m_editCpVersion.setText(m_strCpVersion);

    const int size = StatusFontSize(height());
    m_fontStatus = QFont(QString::fromLatin1(kStatusFace));
    m_fontStatus.setPixelSize(size);
    m_fontStatus.setWeight(QFont::Bold);
    m_status.SetLabelFont(QString::fromLatin1(kStatusFace), size, 0, kStatusLabelFlags);
    m_status.setFont(m_fontStatus);
    m_status.setText(QString::fromLatin1(runtext::kStatusStart));

    g_bDeviceMissing = 1;
    CreateResponseEvent();
    CSerInfoArray ports;
    std::string error;
    DiscoverSerialPortsNoThrow(ports, &error); // only the flag matters here
}

void CMainDlg::timerEvent(QTimerEvent* event) {
    ++m_nTimerTicks;
    QWidget::timerEvent(event);
}

void CMainDlg::closeEvent(QCloseEvent* event) {
    // The dialog only goes away with its run: closing hides it, the run's end releases it.
    hide();
    event->ignore();
}

void CMainDlg::StartUpgradeThread() {
    if (m_bRunEnded || m_pWorkerThread.Joinable())
        return;
    if (!m_pWorkerThread.Start(kWorkerThreadName, [this] { return UpgradeThreadProc(this); }))
        Fail(runtext::kOutOfResources); // else the dialog would wait for a run that never comes
}

int CMainDlg::UpgradeThreadProc(CMainDlg* dlg) {
    try {
        dlg->ConnectPager();
    } catch (const std::bad_alloc&) {
        // Out of memory mid-run: the run ends as any failed step does, and the program lives on.
        dlg->Fail(runtext::kOutOfResources);
    }
    // Whatever way the chain ended, the dialog is released on its own thread once this thread
    // has ended, so nothing runs on freed members.
    dlg->m_bWorkerDone = 1;
    QMetaObject::invokeMethod(
        dlg,
        [dlg] {
            dlg->m_pWorkerThread.Join();
            if (dlg->m_bRunEnded)
                dlg->deleteLater();
        },
        Qt::QueuedConnection);
    return 0;
}

void CMainDlg::EndUpgradeRun() {
    if (m_bRunEnded.exchange(1))
        return;
    if (m_pObserver)
        m_pObserver->OnRunEnded(m_runResult);
    m_hexImage.FreeBlockTable();
    g_hResponseEvent.Close();
    platform::Clock::Sleep(kEndRunPauseMs);
    RunOnGuiThread([this] {
        hide();
        if (parentWidget())
            parentWidget()->update();
        if (!m_pWorkerThread.Joinable())
            deleteLater(); // no run was started: nothing else will release the dialog
    });
}

void CMainDlg::RequestAbort() {
    m_bAbort = 1;
    g_hResponseEvent.Close();
}

void CMainDlg::AbortForShutdown() {
    RequestAbort();
    if (!m_pWorkerThread.Joinable())
        return;
    // The worker may be waiting for this thread (a status update, the closing of the dialog):
    // keep serving it until it has ended. Its end releases the dialog, possibly in this very loop.
    QPointer<CMainDlg> self(this);
    while (self && !m_bWorkerDone)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (!self)
        return;
    m_pWorkerThread.Join();
    m_serial.Close();
}

void CMainDlg::RunOnGuiThread(const std::function<void()>& call) {
    if (QThread::currentThread() == thread())
        call();
    else
        QMetaObject::invokeMethod(this, call, Qt::BlockingQueuedConnection);
}

void CMainDlg::SetStatus(const char* text) {
    m_status.SetWindowText(QString::fromLatin1(text));
    if (m_pObserver)
        m_pObserver->OnStatus(text);
}

void CMainDlg::SetProgress(const QString& caption, int pos) {
    // A block pass repeats the same percentage for many blocks; telling the bar again changes
    // nothing on screen and costs a round trip to the GUI thread per block.
    if (caption == m_strLastCaption && pos == m_nLastPos)
        return;
    m_strLastCaption = caption;
    m_nLastPos = pos;
    m_progress.SetText(caption);
    m_progress.SetPos(pos);
    if (m_pObserver)
        m_pObserver->OnProgress(caption.toStdString(), pos);
}

void CMainDlg::SetProgressPercent(int percent) {
    SetProgress(QString::asprintf("%2d%%", percent), percent);
}

void CMainDlg::ShowProgress(bool show) {
    m_progress.ShowWindow(show);
    if (m_pObserver)
        m_pObserver->OnProgressShown(show);
}

int CMainDlg::Message(const std::string& text, const char* caption, unsigned flags) {
    if (m_bAbort)
        return platform::IDCANCEL; // the program is closing: nobody is there to answer
    if (m_pObserver)
        m_pObserver->OnMessage(text, caption);
    return platform::ShowMessageBox(text, caption, flags, this);
}

void CMainDlg::StartTickTimer() {
    m_nTimerTicks = 0;
    RunOnGuiThread([this] { m_tickTimer.start(platform::Clock::RealTimerMs(kTickPeriodMs), this); });
}

void CMainDlg::StopTickTimer() {
    RunOnGuiThread([this] { m_tickTimer.stop(); });
}

void CMainDlg::ClosePort() {
    if (m_serial.m_bOpen == 1)
        m_serial.Close();
}

void CMainDlg::Fail(const char* text, const char* caption) {
    m_bWritingPager = 0;
    ClosePort();
    Message(text, caption ? caption : runtext::kCaption, platform::MB_ICONERROR);
    EndUpgradeRun();
}

void CMainDlg::EndQuietly() {
    m_runResult = RunResult::Stopped;
    m_bWritingPager = 0;
    ClosePort();
    EndUpgradeRun();
}

bool CMainDlg::Answered(ExchangeResult result, const char* timeOutText, const char* refusedText,
                        const char* refusedStatus) {
    switch (result) {
    case ExchangeResult::Ok:
        return true;
    case ExchangeResult::TimedOut:
        Fail(timeOutText);
        return false;
    case ExchangeResult::Refused:
        if (refusedStatus)
            SetStatus(refusedStatus);
        Fail(refusedText);
        return false;
    case ExchangeResult::NoAnswer:
    case ExchangeResult::Aborted:
        break;
    }
    EndQuietly();
    return false;
}

int CMainDlg::AskPreserveCodeplug() {
    return Message(runtext::kPreserveQuestion, runtext::kNoteCaption,
                   platform::MB_YESNOCANCEL | platform::MB_ICONQUESTION);
}

void CMainDlg::SendCommand(std::string_view text) {
    if (m_pObserver)
        m_pObserver->OnCommand(text);
    SendCommandText(m_serial, text);
}
