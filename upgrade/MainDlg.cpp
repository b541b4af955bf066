#include "upgrade/MainDlg.h"

#include "platform/MessageBox.h"
#include "run/RunMessages.h"
#include "serial/DevicesDlg.h"
#include "serial/DialogUnits.h"
#include "serial/SerialDiscovery.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QThread>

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

} // namespace

int CMainDlg::StatusFontSize(int dialogHeightPx) {
    return dialogHeightPx >= kTallDialogPx ? kStatusFontTall : kStatusFontShort;
}

CMainDlg::CMainDlg(platform::MessageBoxes& boxes, SPortChoice& portChoice, int& deviceMissing,
                   int& readyToUpgrade, QWidget* parent)
    : QWidget(parent), m_status(boxes), m_boxes(boxes), m_portChoice(portChoice),
      m_bDeviceMissing(deviceMissing), m_bReadyToUpgrade(readyToUpgrade),
      m_run(std::make_unique<CUpgradeRun>(static_cast<CRunHost&>(*this), static_cast<CRunObserver*>(this),
                                          &portChoice)) {}

CMainDlg::~CMainDlg() {
    m_run.reset();
    // Only now may the Upgrade command start the next run: until here this run's thread, port,
    // channel and response event were still its own, and a run started earlier would share them.
    m_bReadyToUpgrade = 1;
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

    m_strFwVersion = QString::fromStdString(m_run->FirmwareVersionText());
    m_strCpVersion = QString::fromStdString(m_run->CodeplugVersionText());
    m_editFwVersion.setText(m_strFwVersion);
    m_editCpVersion.setText(m_strCpVersion);

    const int size = StatusFontSize(height());
    m_fontStatus = QFont(QString::fromLatin1(kStatusFace));
    m_fontStatus.setPixelSize(size);
    m_fontStatus.setWeight(QFont::Bold);
    m_status.SetLabelFont(QString::fromLatin1(kStatusFace), size, 0, kStatusLabelFlags);
    m_status.setFont(m_fontStatus);
    m_status.setText(QString::fromLatin1(runtext::kStatusStart));

    // The run's link creates its own response event when the run connects.
    CSerInfoArray ports;
    // Only whether a cradle was accepted matters here: a failed pass accepts none.
    (void)DiscoverSerialPortsNoThrow(ports, &m_portChoice);
    m_bDeviceMissing = ports.CradleAccepted() ? 0 : 1;
}

void CMainDlg::closeEvent(QCloseEvent* event) {
    // The dialog only goes away with its run: closing hides it, the run's end releases it.
    hide();
    event->ignore();
}

void CMainDlg::Post(std::function<void()> call) {
    // Bound to the dialog: a call still queued when the dialog goes is dropped with it.
    QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
}

int CMainDlg::ShowMessage(const std::string& text, const std::string& caption, unsigned flags) {
    const int cancel =
        (flags & platform::MB_TYPEMASK) == platform::MB_YESNOCANCEL ? platform::IDCANCEL : platform::IDOK;
    if (QThread::currentThread() == thread()) // a firmware file refused before the run started
        return m_boxes.ShowMessageBox(text, caption, flags, this);
    const CPendingAnswers::Question question = m_answers.Open();
    Post([this, question, text, caption, flags] {
        if (!question->Settled())
            question->Answer(m_boxes.ShowMessageBox(text, caption, flags, this));
    });
    return m_answers.Wait(question).value_or(cancel);
}

void CMainDlg::ReportMessage(const std::string& text, const std::string& caption, unsigned flags) {
    m_boxes.ReportMessage(text, caption, flags);
}

int CMainDlg::ChooseCradle(const CSerInfoArray& ports) {
    (void)ports; // the dialog lists the cradles of a fresh pass, in the same order
    const CPendingAnswers::Question question = m_answers.Open();
    Post([this, question] {
        if (question->Settled())
            return;
        CDevicesDlg dialog(m_boxes, m_portChoice);
        dialog.exec();
        question->Answer(dialog.DeviceChosen() == 0 ? -1 : dialog.DeviceIndex());
    });
    return m_answers.Wait(question).value_or(-1);
}

void CMainDlg::OnStatus(const std::string& text) {
    if (m_pObserver)
        m_pObserver->OnStatus(text);
    Post([this, line = QString::fromLatin1(text)] { m_status.SetWindowText(line); });
}

void CMainDlg::OnProgress(const std::string& caption, int position) {
    if (m_pObserver)
        m_pObserver->OnProgress(caption, position);
    Post([this, text = QString::fromStdString(caption), position] {
        m_progress.SetText(text);
        m_progress.SetPos(position);
    });
}

void CMainDlg::OnProgressShown(bool shown) {
    if (m_pObserver)
        m_pObserver->OnProgressShown(shown);
    Post([this, shown] { m_progress.ShowWindow(shown); });
}

void CMainDlg::OnCommand(std::string_view text) {
    if (m_pObserver)
        m_pObserver->OnCommand(text);
}

void CMainDlg::OnPortOpened(const std::string& portName) {
    if (m_pObserver)
        m_pObserver->OnPortOpened(portName);
}

void CMainDlg::OnFirmwareVersion(const PagerVersion& version) {
    if (m_pObserver)
        m_pObserver->OnFirmwareVersion(version);
}

void CMainDlg::OnPathDecided(bool firmwareSkipped, bool replaceCodeplug) {
    if (m_pObserver)
        m_pObserver->OnPathDecided(firmwareSkipped, replaceCodeplug);
}

void CMainDlg::OnFirmwareWritten() {
    if (m_pObserver)
        m_pObserver->OnFirmwareWritten();
}

void CMainDlg::OnPagerCodeplug(std::span<const std::uint8_t> bytes, const std::string& modelCode) {
    if (m_pObserver)
        m_pObserver->OnPagerCodeplug(bytes, modelCode);
}

void CMainDlg::OnCodeplugVersion(const PagerVersion& version) {
    if (m_pObserver)
        m_pObserver->OnCodeplugVersion(version);
}

void CMainDlg::OnCodeplugWritten() {
    if (m_pObserver)
        m_pObserver->OnCodeplugWritten();
}

void CMainDlg::OnMessage(const std::string& text, const std::string& caption) {
    if (m_pObserver)
        m_pObserver->OnMessage(text, caption);
}

void CMainDlg::OnLinkTrouble(bool cradleDisconnected, std::uint32_t lostReads) {
    if (m_pObserver)
        m_pObserver->OnLinkTrouble(cradleDisconnected, lostReads);
}

void CMainDlg::OnRunEnded(RunResult result) {
    if (m_pObserver)
        m_pObserver->OnRunEnded(result);
    Post([this] {
        hide();
        if (parentWidget())
            parentWidget()->update();
        if (!m_run->ThreadStarted())
            deleteLater(); // no run was started: nothing else will release the dialog
    });
}

void CMainDlg::OnRunReleased() {
    if (m_pObserver)
        m_pObserver->OnRunReleased();
    // The dialog is released on its own thread once the run's thread has ended, so nothing runs
    // on freed members.
    Post([this] {
        m_run->Join();
        if (m_run->RunEnded())
            deleteLater();
    });
}
