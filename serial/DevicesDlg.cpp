/*
 * Builds the Connected Devices dialog from its template, wires OK, Cancel, selection and
 * double-click, and fills the list from one discovery pass during construction. accept and reject
 * record the answer the connect step reads after the dialog closes. Rows are inserted in discovery
 * order, so DeviceIndex indexes the same port list.
 */
#include "serial/DevicesDlg.h"

#include "platform/MessageBox.h"

#include <QListWidget>
#include <QPushButton>

namespace {

// Positions and sizes are dialog units; BuildDialogFromTemplate turns them into pixels for the
// template's font.
constexpr SDlgControl kDevicesControls[] = {
    {platform::IDOK, DlgKind::DefPushButton, "OK", 20, 106, 40, 17, kDlgTabStop},
    {platform::IDCANCEL, DlgKind::PushButton, "Cancel", 67, 106, 40, 17, kDlgTabStop},
    {IDC_STATIC, DlgKind::Static, "COM Port", 22, 18, 72, 9},
    {CDevicesDlg::IDC_DEVICE_LIST, DlgKind::ListBox, "", 20, 31, 87, 67,
     kDlgBorder | kDlgVScroll | kDlgTabStop},
};

constexpr SDlgTemplate kDevicesTemplate{
    CDevicesDlg::IDD_DEVICES, "Connected Devices", 130, 138, "MS Shell Dlg", 8, kDevicesControls};

} // namespace

CDevicesDlg::CDevicesDlg(platform::MessageBoxes& boxes, SPortChoice& choice, const PortLister& lister,
                         QWidget* parent)
    : QDialog(parent) {
    // The controls exist only after this, so every Control lookup below depends on it.
    m_controls = BuildDialogFromTemplate(*this, kDevicesTemplate);
    m_listDevices = qobject_cast<QListWidget*>(Control(IDC_DEVICE_LIST));
    m_buttonOk = qobject_cast<QPushButton*>(Control(platform::IDOK));
    auto* buttonCancel = qobject_cast<QPushButton*>(Control(platform::IDCANCEL));

    connect(m_buttonOk, &QPushButton::clicked, this, &CDevicesDlg::accept);
    connect(buttonCancel, &QPushButton::clicked, this, &CDevicesDlg::reject);
    // OK without a row would hand the connect step no record at all.
    m_buttonOk->setEnabled(false);
    // Return chooses the selected cradle and nothing else. A focused button would otherwise take
    // Return for itself, and with OK disabled the focus lands on Cancel: the run the technician
    // started would end without a word.
    m_buttonOk->setAutoDefault(false);
    buttonCancel->setAutoDefault(false);
    m_listDevices->setFocus();
    connect(m_listDevices, &QListWidget::itemSelectionChanged, this,
            [this] { m_buttonOk->setEnabled(SelectedRow() >= 0); });
    connect(m_listDevices, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        item->setSelected(true);
        accept();
    });

    // Selection goes back to automatic before discovery, whatever the dialog's outcome.
    choice.m_bAutoSelectPort = 1;

    CSerInfoArray ports;
    // A given lister replaces system discovery. A failed pass shows its reason and returns with
    // the list empty, so no row can be selected and OK stays disabled.
    if (const platform::Result found = lister ? lister(ports) : DiscoverSerialPortsNoThrow(ports, &choice);
        !found) {
        boxes.ShowMessageBox(found.Reason(), {}, platform::MB_OK | platform::MB_ICONERROR);
        return;
    }
    int row = 0;
    for (const SSerInfo& port : ports)
        m_listDevices->insertItem(row++, QString::fromStdString(port.portName));
}

CDevicesDlg::~CDevicesDlg() = default;

int CDevicesDlg::SelectedRow() const {
    const QList<QListWidgetItem*> selected = m_listDevices->selectedItems();
    return selected.isEmpty() ? -1 : m_listDevices->row(selected.first());
}

void CDevicesDlg::accept() {
    QDialog::accept();
    m_bDeviceChosen = 1;
    // The row is read after QDialog::accept, while the list still holds its selection.
    m_nDeviceIndex = SelectedRow();
}

void CDevicesDlg::reject() {
    QDialog::reject();
    // Only the chosen flag changes; DeviceIndex keeps its earlier value.
    m_bDeviceChosen = 0;
}
