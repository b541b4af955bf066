#pragma once
// "Connected Devices": shown by the connect step when several cradles are connected, so the
// user picks the one to upgrade. Leaves the answer in g_bDeviceChosen and g_nDeviceIndex.
#include "serial/DialogUnits.h"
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

    // Fills a port list; false with the message when the system cannot be asked.
    using PortLister = std::function<bool(CSerInfoArray& list, std::string* error)>;

    // Constructing the dialog is its initialisation: selection goes back to automatic and the
    // list shows the port names of a fresh discovery pass, in discovery order, none selected.
    // Construct it right before exec(), with no parent.
    explicit CDevicesDlg(const PortLister& lister = DiscoverSerialPortsNoThrow, QWidget* parent = nullptr);
    ~CDevicesDlg() override;

    // OK: g_bDeviceChosen 1 and g_nDeviceIndex the selected row. OK stays disabled until a row
    // is selected; a double-click on a row chooses it.
    void accept() override;
    // Cancel, Esc and the close box: g_bDeviceChosen 0.
    void reject() override;

    // The control with a template id (IDC_DEVICE_LIST, IDOK, IDCANCEL), or null.
    QWidget* Control(int id) const { return m_controls.Find(id); }

private:
    int SelectedRow() const;

    QListWidget* m_listDevices = nullptr;
    QPushButton* m_buttonOk = nullptr;
    CDlgControls m_controls;
};
