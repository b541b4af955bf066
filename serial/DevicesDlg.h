#pragma once
// "Connected Devices": shown by the connect step when several cradles are connected, so the
// user picks the one to upgrade. Keeps the answer (DeviceChosen(), DeviceIndex()) for its caller.
#include "platform/MessageBox.h"
#include "serial/DialogUnits.h"
#include "serial/PortChoice.h"
#include "serial/SerialDiscovery.h"

#include <QDialog>

#include <functional>
#include <string>

class QListWidget;
class QPushButton;

class CDevicesDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int IDD_DEVICES = 332;
    static constexpr int IDC_DEVICE_LIST = 1181;

    // Fills a port list; a failure carries the message when the system cannot be asked.
    using PortLister = std::function<platform::Result(CSerInfoArray& list)>;

    // Constructing the dialog is its initialisation: selection in `choice` (the application's,
    // outliving the dialog) goes back to automatic and the list shows the port names of a fresh
    // discovery pass (the system's when `lister` is empty), in discovery order, none selected.
    // Construct it right before exec(), with no parent.
    // A pass that fails is reported in `boxes`.
    CDevicesDlg(platform::MessageBoxes& boxes, SPortChoice& choice, const PortLister& lister = {},
                QWidget* parent = nullptr);
    ~CDevicesDlg() override;

    // OK: chosen, and the index is the selected row. OK stays disabled until a row is selected;
    // a double-click on a row chooses it.
    void accept() override;
    // Cancel, Esc and the close box: not chosen.
    void reject() override;

    // 1 when the dialog was closed with OK, 0 after Cancel (and before it closes).
    int DeviceChosen() const { return m_bDeviceChosen; }
    // The row chosen with OK, -1 when none was selected.
    int DeviceIndex() const { return m_nDeviceIndex; }

    // The control with a template id (IDC_DEVICE_LIST, IDOK, IDCANCEL), or null.
    QWidget* Control(int id) const { return m_controls.Find(id); }

private:
    int SelectedRow() const;

    QListWidget* m_listDevices = nullptr;
    QPushButton* m_buttonOk = nullptr;
    CDlgControls m_controls;
    int m_bDeviceChosen = 0;
    int m_nDeviceIndex = 0;
};
