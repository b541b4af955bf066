/*
 * Builds the port-selection dialog from a fixed control template, fills its combo box from one
 * discovery pass at construction, and writes the user's decision back into the port-choice record
 * it holds by reference. The constructor makes selection manual, lists at most kMaxPorts names and
 * then lets SelectChosenPort pick the row. accept stores the selected name with its USB serial
 * number and marks a port chosen. reject brings back automatic selection only when no port was
 * chosen before. Both clear the caller's device-missing flag.
 */
#include "serial/SerialCommDlg.h"

#include "platform/MessageBox.h"
#include "serial/DevicePath.h"
#include "serial/SysfsPorts.h"

#include <QComboBox>
#include <QPushButton>

#include <algorithm>

namespace {

// OK and Cancel carry the platform ids that the constructor looks up with Control to connect them;
// the combo box is found by IDC_SERIAL_PORT.
constexpr SDlgControl kSerialCommControls[] = {
    {platform::IDOK, DlgKind::DefPushButton, "OK", 156, 10, 50, 14, kDlgTabStop},
    {platform::IDCANCEL, DlgKind::PushButton, "Cancel", 156, 31, 50, 14, kDlgTabStop},
    {IDC_STATIC, DlgKind::GroupBox, "Serial Communication Setting", 10, 6, 131, 59},
    {IDC_STATIC, DlgKind::Static, "Serial Port", 19, 27, 40, 12},
    {CSerialCommDlg::IDC_SERIAL_PORT, DlgKind::ComboBox, "", 73, 25, 50, 37, kDlgVScroll | kDlgTabStop},
    {IDC_STATIC, DlgKind::Static, "Baud Rate :  57600 bps", 19, 45, 83, 12},
};

constexpr SDlgTemplate kSerialCommTemplate{
    CSerialCommDlg::IDD_SERIALCOMM, "System Configuration", 224, 76, "MS Shell Dlg", 8, kSerialCommControls};

} // namespace

CSerialCommDlg::CSerialCommDlg(platform::MessageBoxes& boxes, SPortChoice& choice, int& deviceMissing,
                               const PortLister& lister, QWidget* parent)
    : QDialog(parent), m_choice(choice), m_bDeviceMissing(deviceMissing) {
    // The controls must exist before the Control lookups below; an id missing from the template
    // gives null.
    m_controls = BuildDialogFromTemplate(*this, kSerialCommTemplate);
    m_comboPort = qobject_cast<QComboBox*>(Control(IDC_SERIAL_PORT));
    connect(qobject_cast<QPushButton*>(Control(platform::IDOK)), &QPushButton::clicked, this,
            &CSerialCommDlg::accept);
    connect(qobject_cast<QPushButton*>(Control(platform::IDCANCEL)), &QPushButton::clicked, this,
            &CSerialCommDlg::reject);

    // Selection stays manual while the dialog is open; reject decides afterwards whether automatic
    // selection returns.
    m_choice.m_bAutoSelectPort = 0;

    CSerInfoArray ports;
    // A lister given by the caller replaces the system pass. Without one, discovery gets the
    // choice record, so a chosen cradle found under a new port name is followed before the names
    // are listed. A failed system pass leaves the list empty, so the combo box stays empty.
    if (const platform::Result found = lister ? lister(ports) : DiscoverSerialPortsNoThrow(ports, &m_choice);
        !found)
        boxes.ShowMessageBox(found.Reason(), {}, platform::MB_OK | platform::MB_ICONERROR);

    m_comboPort->clear();
    // Past 255 ports the count stays at 255 rather than wrapping round to a few.
    m_byPortCount = static_cast<std::uint8_t>(std::min<std::size_t>(ports.size(), kMaxPorts));
    // With 300 ports found, the count is 255 and only rows 0 to 254 are read.
    for (int row = 0; row < m_byPortCount; ++row)
        m_comboPort->addItem(QString::fromStdString(ports[row].portName));
    SelectChosenPort();
}

CSerialCommDlg::~CSerialCommDlg() = default;

void CSerialCommDlg::SelectChosenPort() {
    if (m_byPortCount == 0) // nothing to select, nor to replace a vanished port by: it stays chosen
        return;
    // With no earlier choice, row 0 is shown but nothing is written back, so Cancel leaves the
    // record as it was.
    if (m_choice.m_bPortChosen != 1) {
        m_comboPort->setCurrentIndex(0);
        return;
    }
    const QString chosen = QString::fromStdString(m_choice.m_strChosenPort.Get());
    for (int row = 0; row < m_byPortCount; ++row) {
        if (m_comboPort->itemText(row) == chosen) {
            m_comboPort->setCurrentIndex(row);
            return;
        }
    }
    // The chosen port has gone: the first one takes its place at once, so that a Cancel keeps it.
    m_comboPort->setCurrentIndex(0);
    m_strPort = m_comboPort->currentText().toStdString();
    m_choice.m_strChosenPort.Set(m_strPort);
}

// The combo box is read after QDialog::accept. The serial number keeps the cradle recognisable
// when a replug gives it another port name; it is empty for a port that has none.
void CSerialCommDlg::accept() {
    QDialog::accept();
    m_strPort = m_comboPort->currentText().toStdString();
    m_choice.m_strChosenPort.Set(m_strPort);
    m_choice.m_strChosenSerial.Set(UsbSerialNumber(m_strPort, SysRoot()));
    m_bDeviceMissing = 0;
    m_choice.m_bPortChosen = 1;
    m_choice.m_bAutoSelectPort = 0;
}

void CSerialCommDlg::reject() {
    QDialog::reject();
    m_bDeviceMissing = 0;
    // A port chosen earlier, including one SelectChosenPort has just replaced, keeps selection
    // manual on Cancel; otherwise automatic selection resumes.
    m_choice.m_bAutoSelectPort = m_choice.m_bPortChosen == 1 ? 0 : 1;
}
