// The port-choice dialogs offscreen, with their discovery passes replaced by fixed lists.
#include "platform/MessageBox.h"
#include "serial/DevicesDlg.h"
#include "serial/DialogUnits.h"
#include "serial/PortChoice.h"
#include "serial/SerialCommDlg.h"
#include "tests/support/RecordingBoxes.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

// A discovery pass that finds the named ports, or fails with `error` when it is set.
auto Ports(std::vector<std::string> names, std::optional<std::string> error = std::nullopt) {
    // The lambda captures names and error by value, so it stays valid after Ports returns.
    return [names, error](CSerInfoArray& list) {
        // The list is emptied first, so a failing pass leaves it empty rather than holding entries
        // from an earlier pass.
        list.RemoveAll();
        if (error)
            return platform::Result::Failure(*error);
        for (const std::string& name : names)
            list.Add(SSerInfo{"/dev/" + name, name, name, 1, name});
        return platform::Result();
    };
}

// Yields names ttyUSB0 up to ttyUSB<count-1> in order; Numbered(3) gives ttyUSB0, ttyUSB1 and
// ttyUSB2.
std::vector<std::string> Numbered(int count) {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
        names.push_back("ttyUSB" + std::to_string(i));
    return names;
}

class PortDialogs : public ::testing::Test {
protected:
    // Records every message box the dialogs raise instead of showing it; tests read them back
    // through Texts and Seen.
    testsupport::RecordingBoxes boxes;
    // The application's state the dialogs are handed.
    SPortChoice m_choice;
    // Starts at 1 so a test can see a dialog clear it to 0.
    int m_bDeviceMissing = 1;
};

// Each helper fetches a control by its template id and casts it; a control of another type yields
// nullptr.
QListWidget* List(const CDevicesDlg& dlg) {
    return qobject_cast<QListWidget*>(dlg.Control(CDevicesDlg::IDC_DEVICE_LIST));
}
QPushButton* Button(const QDialog& dlg, int id) {
    // Takes either dialog; anything that is not a CDevicesDlg is treated as a CSerialCommDlg.
    if (auto* devices = qobject_cast<const CDevicesDlg*>(&dlg))
        return qobject_cast<QPushButton*>(devices->Control(id));
    return qobject_cast<QPushButton*>(qobject_cast<const CSerialCommDlg*>(&dlg)->Control(id));
}
QComboBox* Combo(const CSerialCommDlg& dlg) {
    return qobject_cast<QComboBox*>(dlg.Control(CSerialCommDlg::IDC_SERIAL_PORT));
}
// Collects the row texts in display order, for comparing with the discovery order.
std::vector<std::string> Rows(const QListWidget& list) {
    std::vector<std::string> rows;
    for (int i = 0; i < list.count(); ++i)
        rows.push_back(list.item(i)->text().toStdString());
    return rows;
}

TEST_F(PortDialogs, ConnectedDevicesListsPortsInDiscoveryOrderWithNothingSelectedAndOkDisabled) {
    m_choice.m_bAutoSelectPort = 0;
    // The order 9, 1, 10 would change under any sort, so rows showing it prove that discovery
    // order is kept.
    CDevicesDlg dlg(boxes, m_choice, Ports({"ttyUSB9", "ttyUSB1", "ttyUSB10"}));

    EXPECT_EQ(Rows(*List(dlg)), (std::vector<std::string>{"ttyUSB9", "ttyUSB1", "ttyUSB10"}));
    EXPECT_TRUE(List(dlg)->selectedItems().isEmpty());
    EXPECT_FALSE(Button(dlg, platform::IDOK)->isEnabled());
    // Construction sets the auto-select flag back to 1 from the 0 set above.
    EXPECT_EQ(m_choice.m_bAutoSelectPort, 1);
    EXPECT_EQ(dlg.DeviceIndex(), 0);
    EXPECT_EQ(dlg.DeviceChosen(), 0);

    dlg.show();
    QTest::keyClick(&dlg, Qt::Key_Return); // OK is disabled, so Enter chooses nothing
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(dlg.DeviceChosen(), 0);

    // Selecting a row enables OK; the click then accepts with row 2 as the chosen index.
    List(dlg)->item(2)->setSelected(true);
    ASSERT_TRUE(Button(dlg, platform::IDOK)->isEnabled());
    QTest::mouseClick(Button(dlg, platform::IDOK), Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.DeviceChosen(), 1);
    EXPECT_EQ(dlg.DeviceIndex(), 2);
}

TEST_F(PortDialogs, ConnectedDevicesReturnNeverCancelsAndChoosesTheSelectedRow) {
    CDevicesDlg dlg(boxes, m_choice, Ports({"ttyUSB0", "ttyUSB1"}));
    dlg.show();
    dlg.activateWindow();
    // The wait lets focusWidget be set, so key events reach the focused control.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    const auto pressReturn = [&dlg] {
        // Return goes to whichever widget holds focus, as a real key press would, and falls back
        // to the dialog when none does.
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus != nullptr ? focus : &dlg, Qt::Key_Return);
    };
    // Wherever the focus is, Return without a row neither chooses nor cancels.
    for (QWidget* focus :
         {static_cast<QWidget*>(List(dlg)), static_cast<QWidget*>(Button(dlg, platform::IDCANCEL))}) {
        focus->setFocus();
        pressReturn();
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_EQ(dlg.DeviceChosen(), 0);
    }
    List(dlg)->setFocus();
    // Row 1 is made current while the list holds focus, and that is what lets Return accept it.
    List(dlg)->setCurrentRow(1);
    pressReturn();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.DeviceChosen(), 1);
    EXPECT_EQ(dlg.DeviceIndex(), 1);
}

TEST_F(PortDialogs, ConnectedDevicesDoubleClickChoosesTheRow) {
    CDevicesDlg dlg(boxes, m_choice, Ports({"ttyUSB0", "ttyUSB1"}));
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    QListWidget* list = List(dlg);
    const QPoint centre = list->visualItemRect(list->item(1)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centre); // a double-click's first press
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, centre);

    // The double-click alone accepts and hides the dialog, without an OK click.
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.DeviceChosen(), 1);
    EXPECT_EQ(dlg.DeviceIndex(), 1);
}

TEST_F(PortDialogs, ConnectedDevicesCancelEscAndCloseBoxChooseNothing) {
    // Each way of closing is paired with its name, so one loop runs the same checks for all three.
    const std::pair<const char*, void (*)(CDevicesDlg&)> ways[] = {
        {"Cancel", [](CDevicesDlg& d) { QTest::mouseClick(Button(d, platform::IDCANCEL), Qt::LeftButton); }},
        {"Esc", [](CDevicesDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
        {"close box", [](CDevicesDlg& d) { d.close(); }},
    };
    for (const auto& [what, close] : ways) {
        SCOPED_TRACE(what);
        // Each way gets a fresh dialog with row 0 already selected, so closing must discard a real
        // selection.
        CDevicesDlg dlg(boxes, m_choice, Ports({"ttyUSB0", "ttyUSB1"}));
        dlg.show();
        List(dlg)->item(0)->setSelected(true);
        close(dlg);
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_EQ(dlg.result(), QDialog::Rejected);
        EXPECT_EQ(dlg.DeviceChosen(), 0);
    }
}

TEST_F(PortDialogs, ADiscoveryErrorIsShownOnceAndNothingIsListed) {
    const std::string error = "SetupDiGetClassDevs failed. (err=2)";
    // Both dialogs get a failing discovery pass and each shows the error once, in construction
    // order.
    CDevicesDlg devices(boxes, m_choice, Ports({"ttyUSB0"}, error));
    EXPECT_EQ(List(devices)->count(), 0);
    CSerialCommDlg serial(boxes, m_choice, m_bDeviceMissing, Ports({"ttyUSB0"}, error));
    EXPECT_EQ(Combo(serial)->count(), 0);
    // Texts keeps the messages in the order shown: one from each dialog.
    EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{error, error}));
}

// System Configuration: the selection the initialisation makes and the choice left after it.
TEST_F(PortDialogs, SystemConfigurationTransitions) {
    enum Action { Ok, Cancel, Esc, PickRow1ThenOk };
    struct Case {
        const char* what;
        int portChosen;
        const char* chosenPort;
        std::vector<std::string> ports;
        Action action;
        int selectedRow;             // after the initialisation
        const char* chosenAfterInit; // the chosen port after the initialisation
        int autoAfter, portChosenAfter;
        const char* chosenAfter;
    };
    const std::vector<std::string> two = {"ttyUSB0", "ttyUSB1"};
    // For example, a chosen ttyUSB7 missing from the ports makes construction select row 0 and
    // rewrite the choice to ttyUSB0, which Cancel keeps. Matching is case-sensitive, so TTYUSB1
    // behaves the same way. With no ports the row is -1, and OK still marks a port chosen with an
    // empty name. A first-time Cancel or Esc restores auto-select to 1 and leaves nothing chosen.
    const Case cases[] = {
        {"first time, OK", 0, "", two, Ok, 0, "", 0, 1, "ttyUSB0"},
        {"first time, Cancel", 0, "", two, Cancel, 0, "", 1, 0, ""},
        {"first time, Esc", 0, "", two, Esc, 0, "", 1, 0, ""},
        {"first time, another row, OK", 0, "", two, PickRow1ThenOk, 0, "", 0, 1, "ttyUSB1"},
        {"chosen port present, Cancel", 1, "ttyUSB1", two, Cancel, 1, "ttyUSB1", 0, 1, "ttyUSB1"},
        {"chosen port vanished, Cancel", 1, "ttyUSB7", two, Cancel, 0, "ttyUSB0", 0, 1, "ttyUSB0"},
        {"chosen port matches with case only", 1, "TTYUSB1", two, Cancel, 0, "ttyUSB0", 0, 1, "ttyUSB0"},
        {"no port, OK", 0, "", {}, Ok, -1, "", 0, 1, ""},
        {"no port, Cancel", 0, "", {}, Cancel, -1, "", 1, 0, ""},
        {"no port while one is chosen, Cancel", 1, "ttyUSB1", {}, Cancel, -1, "ttyUSB1", 0, 1, "ttyUSB1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Auto-select starts as the opposite of portChosen.
        m_choice.m_bAutoSelectPort = c.portChosen ? 0 : 1;
        m_choice.m_bPortChosen = c.portChosen;
        m_choice.m_strChosenPort.Set(c.chosenPort);
        // The flag is reset for every case, so each case must clear it again.
        m_bDeviceMissing = 1;

        CSerialCommDlg dlg(boxes, m_choice, m_bDeviceMissing, Ports(c.ports));
        // Construction clears auto-select in every case, whatever its starting value.
        EXPECT_EQ(m_choice.m_bAutoSelectPort, 0);
        EXPECT_EQ(Combo(dlg)->currentIndex(), c.selectedRow);
        EXPECT_EQ(m_choice.m_strChosenPort.Get(), c.chosenAfterInit);

        dlg.show();
        switch (c.action) {
        // Picks row 1, then falls through to the OK click.
        case PickRow1ThenOk:
            Combo(dlg)->setCurrentIndex(1);
            [[fallthrough]];
        case Ok:
            QTest::mouseClick(Button(dlg, platform::IDOK), Qt::LeftButton);
            break;
        case Cancel:
            QTest::mouseClick(Button(dlg, platform::IDCANCEL), Qt::LeftButton);
            break;
        case Esc:
            QTest::keyClick(&dlg, Qt::Key_Escape);
            break;
        }
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_EQ(m_choice.m_bAutoSelectPort, c.autoAfter);
        EXPECT_EQ(m_choice.m_bPortChosen, c.portChosenAfter);
        EXPECT_EQ(m_choice.m_strChosenPort.Get(), c.chosenAfter);
        // Every way of closing leaves the device-missing flag at 0.
        EXPECT_EQ(m_bDeviceMissing, 0);
    }
    // None of the cases raises a message box.
    EXPECT_TRUE(boxes.Seen().empty());
}

TEST_F(PortDialogs, SystemConfigurationShowsAtMost255PortsAndStaysInsideThem) {
    for (const int found : {255, 256, 300}) {
        SCOPED_TRACE(found);
        m_choice.m_bPortChosen = 1;
        m_choice.m_strChosenPort.Set("ttyUSB280"); // found, but past the rows shown
        CSerialCommDlg dlg(boxes, m_choice, m_bDeviceMissing, Ports(Numbered(found)));
        // Of 256 or 300 ports found, only the first 255 become rows, the last being ttyUSB254.
        EXPECT_EQ(Combo(dlg)->count(), 255);
        EXPECT_EQ(Combo(dlg)->itemText(254).toStdString(), "ttyUSB254");
        // ttyUSB280 is not among the rows, so it counts as absent: row 0 is selected and the
        // chosen port becomes ttyUSB0.
        EXPECT_EQ(Combo(dlg)->currentIndex(), 0);
        EXPECT_EQ(m_choice.m_strChosenPort.Get(), "ttyUSB0");
    }
}

// Both dialogs are laid out from their templates in the units of their 8-point dialog font.
TEST_F(PortDialogs, DialogsFollowTheirTemplates) {
    CDevicesDlg devices(boxes, m_choice, Ports({}));
    CSerialCommDlg serial(boxes, m_choice, m_bDeviceMissing, Ports({}));
    // Converting with the same 8-point template font the dialogs use lets the expected pixel sizes
    // follow from their dialog units.
    const CDialogUnits units(DialogFont("MS Shell Dlg", 8));
    // The dialog font takes the application font's family but keeps the template's 8-point size.
    EXPECT_EQ(devices.font().family(), QApplication::font().family());
    EXPECT_EQ(devices.font().pointSize(), 8);

    EXPECT_EQ(devices.windowTitle(), "Connected Devices");
    EXPECT_EQ(devices.size(), units.Size(130, 138));
    EXPECT_EQ(serial.windowTitle(), "System Configuration");
    EXPECT_EQ(serial.size(), units.Size(224, 76));

    struct Placed {
        QWidget* widget;
        const char* text;
        QRect dlu;
    };
    // Returns a button's text, a label's text or a group box's title, and an empty string for any
    // other widget.
    const auto textOf = [](QWidget* w) -> QString {
        if (auto* b = qobject_cast<QPushButton*>(w))
            return b->text();
        if (auto* l = qobject_cast<QLabel*>(w))
            return l->text();
        if (auto* g = qobject_cast<QGroupBox*>(w))
            return g->title();
        return {};
    };
    // Returns the first child whose text or title is exactly the given text, or nullptr, which the
    // loop below asserts against.
    const auto labelled = [&](const QDialog& dlg, const char* text) -> QWidget* {
        for (QWidget* w : dlg.findChildren<QWidget*>()) {
            if (textOf(w) == text)
                return w;
        }
        return nullptr;
    };
    // Each rectangle is x, y, width and height in dialog units, converted with units.Rect before
    // comparing.
    const Placed placed[] = {
        {Button(devices, platform::IDOK), "OK", {20, 106, 40, 17}},
        {Button(devices, platform::IDCANCEL), "Cancel", {67, 106, 40, 17}},
        {labelled(devices, "COM Port"), "COM Port", {22, 18, 72, 9}},
        {List(devices), "", {20, 31, 87, 67}},
        {Button(serial, platform::IDOK), "OK", {156, 10, 50, 14}},
        {Button(serial, platform::IDCANCEL), "Cancel", {156, 31, 50, 14}},
        {labelled(serial, "Serial Communication Setting"), "Serial Communication Setting", {10, 6, 131, 59}},
        {labelled(serial, "Serial Port"), "Serial Port", {19, 27, 40, 12}},
        {labelled(serial, "Baud Rate :  57600 bps"), "Baud Rate :  57600 bps", {19, 45, 83, 12}},
    };
    for (const Placed& p : placed) {
        SCOPED_TRACE(p.text);
        // ASSERT ends the test on a missing widget before it can be dereferenced.
        ASSERT_NE(p.widget, nullptr);
        EXPECT_EQ(textOf(p.widget), p.text);
        EXPECT_EQ(p.widget->geometry(), units.Rect(p.dlu.x(), p.dlu.y(), p.dlu.width(), p.dlu.height()));
    }
    // The combo box takes the template's place and width; its height is the font's.
    const QRect combo = Combo(serial)->geometry();
    EXPECT_EQ(combo.topLeft(), QPoint(units.X(73), units.Y(25)));
    EXPECT_EQ(combo.width(), units.X(50));
    // OK is the default button in both dialogs.
    EXPECT_TRUE(Button(devices, platform::IDOK)->isDefault());
    EXPECT_TRUE(Button(serial, platform::IDOK)->isDefault());
}

TEST(DialogUnits, ConvertWithTheFontsBaseUnitsRoundingToTheNearestPixel) {
    const QFont font = DialogFont("MS Shell Dlg", 10);
    const CDialogUnits units(font);
    const QFontMetrics metrics(font);
    const int alphabet = metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // BaseX is the average letter width, halved with rounding: an advance of 520 for the 52
    // letters gives (520 / 26 + 1) / 2 = 10.
    EXPECT_EQ(units.BaseX(), (alphabet / 26 + 1) / 2);
    EXPECT_EQ(units.BaseY(), metrics.height());
    for (const int dlu : {0, 1, 3, 4, 8, 320}) {
        // X is dlu * BaseX / 4 rounded to nearest: with BaseX 7, 3 units give (42 + 4) / 8 = 5
        // pixels.
        EXPECT_EQ(units.X(dlu), (dlu * units.BaseX() * 2 + 4) / 8) << dlu;
        // Y is dlu * BaseY / 8 rounded to nearest: with BaseY 16, 3 units give (96 + 8) / 16 = 6
        // pixels.
        EXPECT_EQ(units.Y(dlu), (dlu * units.BaseY() * 2 + 8) / 16) << dlu;
    }
    // Four horizontal units and eight vertical units each come to exactly one base unit.
    EXPECT_EQ(units.X(4), units.BaseX());
    EXPECT_EQ(units.Y(8), units.BaseY());
    // Family names other than the template font are kept as given.
    EXPECT_EQ(DialogFont("DejaVu Serif", 9).family(), "DejaVu Serif");
}

} // namespace
