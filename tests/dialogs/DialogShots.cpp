// Shows both port dialogs with a few sample ports and saves a picture of each:
//   dialog_shots <connected-devices.png> <system-configuration.png>
#include "serial/DevicesDlg.h"
#include "serial/SerialCommDlg.h"

#include <QApplication>
#include <QListWidget>
#include <QPixmap>

#include <cstdio>

namespace {

platform::Result SamplePorts(CSerInfoArray& list) {
    list.RemoveAll();
    for (const char* name : {"ttyUSB0", "ttyUSB1", "ttyUSB2"})
        list.Add(SSerInfo{std::string("/dev/") + name, name, name, 1, name});
    return {};
}

bool Shoot(QDialog& dialog, const char* file) {
    dialog.show();
    QApplication::processEvents();
    const bool saved = dialog.grab().save(QString::fromLocal8Bit(file), "PNG");
    dialog.hide();
    if (!saved)
        std::fprintf(stderr, "cannot write %s\n", file);
    return saved;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <connected-devices.png> <system-configuration.png>\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    SPortChoice choice; // as the application holds it at start
    int deviceMissing = 0;
    platform::StderrMessageBoxes boxes;
    CDevicesDlg devices(boxes, choice, SamplePorts);
    // A row picked, as the user would before OK.
    qobject_cast<QListWidget*>(devices.Control(CDevicesDlg::IDC_DEVICE_LIST))->item(1)->setSelected(true);
    CSerialCommDlg serial(boxes, choice, deviceMissing, SamplePorts);
    return Shoot(devices, argv[1]) && Shoot(serial, argv[2]) ? 0 : 1;
}
