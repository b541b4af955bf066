#pragma once
// "System Configuration": the user fixes the serial port once; from then on the connect step
// uses that port instead of choosing one itself. Leaves the choice in the application's port
// choice record (serial/PortChoice.h) it is handed.
#include "platform/MessageBox.h"
#include "serial/DialogUnits.h"
#include "serial/PortChoice.h"
#include "serial/SerialDiscovery.h"

#include <QDialog>

#include <cstdint>
#include <functional>
#include <string>

class QComboBox;

class CSerialCommDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int IDD_SERIALCOMM = 325;
    static constexpr int IDC_SERIAL_PORT = 1130;
    // The combo box shows at most this many ports: its row count is 8-bit.
    static constexpr int kMaxPorts = 255;

    // Fills a port list; a failure carries the message when the system cannot be asked.
    using PortLister = std::function<platform::Result(CSerInfoArray& list)>;

    // Constructing the dialog is its initialisation: selection becomes manual while it is open,
    // the combo box lists the port names of a fresh discovery pass (the system's, which the chosen
    // cradle's port follows, when `lister` is empty) and selects the chosen port, or row 0 (which
    // then becomes the chosen port when the chosen one has vanished). `choice` and
    // `deviceMissing` are the application's and outlive the dialog; a failed pass is reported in `boxes`.
    // Construct it right before exec(), with no parent.
    CSerialCommDlg(platform::MessageBoxes& boxes, SPortChoice& choice, int& deviceMissing,
                   const PortLister& lister = {}, QWidget* parent = nullptr);
    ~CSerialCommDlg() override;

    // OK: the selected port becomes the chosen one; selection manual; the cradle counts as present.
    void accept() override;
    // Cancel, Esc and the close box: back to automatic selection unless a port was chosen before;
    // the cradle counts as present.
    void reject() override;

    // The control with a template id (IDC_SERIAL_PORT, IDOK, IDCANCEL), or null.
    QWidget* Control(int id) const { return m_controls.Find(id); }

private:
    void SelectChosenPort();

    CDlgControls m_controls;
    QComboBox* m_comboPort = nullptr;
    std::uint8_t m_byPortCount = 0; // rows shown
    std::string m_strPort;          // the combo box's text
    SPortChoice& m_choice;
    // The application's "no cradle connected" flag: OK and Cancel count the cradle as present.
    int& m_bDeviceMissing;
};
