/*
 * Builds and tears down, below a chosen root, the files Linux shows for a CP210x serial adapter on
 * ttyUSB<n>. These are sysfs directories, attribute files, driver links and a /dev link to the
 * given tty, plus, when settled, the udev data entry and the by-id link. CreateCradleTree refuses
 * a number whose class link, /dev link or USB device directory already exists. LayOut then writes
 * the tree, and if it fails part way RemoveCradleTree undoes the work. Per-cradle paths all derive
 * from n, while the bus, class and driver directories are shared by every cradle under the root
 * and are pruned only once the USB bus directory is empty.
 */
#include "tools/pager-sim/CradleTree.h"

#include <cstdio>
#include <fstream>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace pagersim {
namespace {
constexpr const char* kUsbBusDirectory = "sys/devices/pci0000:00/0000:00:14.0/usb1";
constexpr const char* kClassTtyDirectory = "sys/class/tty";
constexpr const char* kUsbSerialDriverDirectory = "sys/bus/usb-serial/drivers/cp210x";
constexpr const char* kUsbInterfaceDriverDirectory = "sys/bus/usb/drivers/cp210x";
constexpr const char* kDevDirectory = "dev";
constexpr const char* kUdevDataDirectory = "run/udev/data";
constexpr const char* kByIdDirectory = "dev/serial/by-id";

// Shared directories, deepest first, pruned when the last cradle goes.
constexpr const char* kSharedDirectories[] = {
    "sys/devices/pci0000:00/0000:00:14.0/usb1",
    "sys/devices/pci0000:00/0000:00:14.0",
    "sys/devices/pci0000:00",
    "sys/devices",
    "sys/class/tty",
    "sys/class",
    "sys/bus/usb-serial/drivers/cp210x",
    "sys/bus/usb-serial/drivers",
    "sys/bus/usb-serial",
    "sys/bus/usb/drivers/cp210x",
    "sys/bus/usb/drivers",
    "sys/bus/usb",
    "sys/bus",
    "sys",
    "run/udev/data",
    "run/udev",
    "run",
    "dev/serial/by-id",
    "dev/serial",
    "dev",
};

std::string TtyName(int n) {
    return "ttyUSB" + std::to_string(n);
}

// Example: n = 0 lives in usb1/1-1, its interface in 1-1/1-1:1.0 and its port in 1-1:1.0/ttyUSB0.
fs::path UsbDeviceDirectory(const fs::path& root, int n) {
    return root / kUsbBusDirectory / ("1-" + std::to_string(n + 1));
}

fs::path InterfaceDirectory(const fs::path& root, int n) {
    return UsbDeviceDirectory(root, n) / ("1-" + std::to_string(n + 1) + ":1.0");
}

fs::path ByIdLink(const fs::path& root, int n) {
    return root / kByIdDirectory /
           ("usb-Silicon_Labs_CP2102_USB_to_UART_Bridge_Controller_" + CradleSerialNumber(n) + "-if00-port0");
}

bool WriteAttribute(const fs::path& path, const std::string& value) {
    std::ofstream file(path);
    file << value << '\n'; // sysfs attributes end with a newline
    return static_cast<bool>(file);
}

// symlink_status is used so that a dangling link, such as a /dev entry whose pty has gone, still
// counts as present. Any error reads as absent.
bool Exists(const fs::path& path) {
    std::error_code ec;
    return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

bool LayOut(const fs::path& root, int n, const std::string& ttyPath, bool settled, std::string& error) {
    const std::string tty = TtyName(n);
    const fs::path usbDevice = UsbDeviceDirectory(root, n);
    const fs::path interface = InterfaceDirectory(root, n);
    const fs::path port = interface / tty;
    const fs::path ttyDevice = port / "tty" / tty;
    std::error_code ec;
    // The directories are created first so every attribute and link below has its parent. Creating
    // ttyDevice also creates the USB device, interface and port directories above it.
    for (const fs::path& dir : {ttyDevice, root / kClassTtyDirectory, root / kUsbSerialDriverDirectory,
                                root / kUsbInterfaceDriverDirectory, root / kDevDirectory}) {
        fs::create_directories(dir, ec);
        if (ec) {
            error = "cannot create " + dir.string() + ": " + ec.message();
            return false;
        }
    }
    const std::pair<const char*, std::string> attributes[] = {
        {"idVendor", kCradleVendorId},         {"idProduct", kCradleProductId},
        {"manufacturer", kCradleManufacturer}, {"product", kCradleProduct},
        {"serial", CradleSerialNumber(n)},
    };
    for (const auto& [name, value] : attributes) {
        if (!WriteAttribute(usbDevice / name, value)) {
            error = "cannot write " + (usbDevice / name).string();
            return false;
        }
    }
    // Targets are relative, so the tree holds together wherever the root sits. For n = 0 the class
    // link resolves to .../1-1:1.0/ttyUSB0/tty/ttyUSB0. The tty's "device" link resolves from the
    // tty directory, goes up three levels to the interface, and comes back down into ttyUSB0, the
    // port directory. The /dev link gets ttyPath exactly as given.
    const std::pair<fs::path, fs::path> links[] = {
        {root / kClassTtyDirectory / tty, ttyDevice.lexically_relative(root / kClassTtyDirectory)},
        {port / "driver", (root / kUsbSerialDriverDirectory).lexically_relative(port)},
        {interface / "driver", (root / kUsbInterfaceDriverDirectory).lexically_relative(interface)},
        {ttyDevice / "device", fs::path("../../..") / tty},
        {CradleDevicePath(root, n), ttyPath},
    };
    for (const auto& [link, target] : links) {
        fs::create_symlink(target, link, ec);
        if (ec) {
            error = "cannot link " + link.string() + ": " + ec.message();
            return false;
        }
    }
    // The dev attribute reads major:minor, for example "188:3" for n = 3.
    if (!WriteAttribute(ttyDevice / "dev", std::to_string(kUsbSerialMajor) + ":" + std::to_string(n))) {
        error = "cannot write " + (ttyDevice / "dev").string();
        return false;
    }
    // The udev entry is written last, after the rest of the tree exists.
    if (settled && !MarkCradleSettled(root, n)) {
        error = "cannot write " + CradleUdevEntry(root, n).string();
        return false;
    }
    return true;
}
} // namespace

std::string CradleSerialNumber(int n) {
    char serial[16];
    // The number is zero-padded to four digits: n = 3 gives "PGSIM0003", and numbers of five
    // digits or more simply widen.
    std::snprintf(serial, sizeof serial, "PGSIM%04d", n);
    return serial;
}

fs::path CradleUdevEntry(const fs::path& root, int n) {
    return root / kUdevDataDirectory / ("c" + std::to_string(kUsbSerialMajor) + ":" + std::to_string(n));
}

bool MarkCradleSettled(const fs::path& root, int n) {
    std::error_code ec;
    fs::create_directories(root / kUdevDataDirectory, ec);
    fs::create_directories(root / kByIdDirectory, ec);
    if (ec || !WriteAttribute(CradleUdevEntry(root, n), "E:ID_SERIAL_SHORT=" + CradleSerialNumber(n)))
        return false;
    // The by-id link resolves from dev/serial/by-id up two levels to dev/ttyUSB<n>, the cradle's
    // /dev link.
    fs::create_symlink(fs::path("../..") / TtyName(n), ByIdLink(root, n), ec);
    return !ec;
}

fs::path CradleDevicePath(const fs::path& root, int n) {
    return root / kDevDirectory / TtyName(n);
}

fs::path CradlePortDirectory(const fs::path& root, int n) {
    return InterfaceDirectory(root, n) / TtyName(n);
}

bool CreateCradleTree(const fs::path& root, int n, const std::string& ttyPath, std::string* error,
                      bool settled) {
    std::string problem;
    if (n < 0) {
        problem = "the tty number must not be negative";
    } else if (Exists(root / kClassTtyDirectory / TtyName(n)) || Exists(CradleDevicePath(root, n)) ||
               Exists(UsbDeviceDirectory(root, n))) {
        problem = TtyName(n) + " is already present below " + root.string();
    } else if (!LayOut(root, n, ttyPath, settled, problem)) {
        // Undoes whatever LayOut managed to create before it failed. Errors during removal are
        // ignored.
        RemoveCradleTree(root, n);
    } else {
        return true;
    }
    if (error)
        *error = problem;
    return false;
}

void RemoveCradleTree(const fs::path& root, int n) {
    std::error_code ec;
    // Every error is ignored, so removal also works on a partial or already removed tree.
    // fs::remove on a symlink deletes the link, not its target.
    fs::remove(root / kClassTtyDirectory / TtyName(n), ec);
    fs::remove(CradleDevicePath(root, n), ec);
    fs::remove(CradleUdevEntry(root, n), ec);
    fs::remove(ByIdLink(root, n), ec);
    fs::remove_all(UsbDeviceDirectory(root, n), ec);
    // The driver directories look empty but other cradles' links point into them: only when no
    // USB device is left does the shared part go.
    if (!fs::is_empty(root / kUsbBusDirectory, ec) || ec)
        return;
    // The list runs deepest first, so a child removed earlier can leave its parent empty for the
    // next step. A directory that still holds anything, such as unrelated files under dev, stays.
    for (const char* dir : kSharedDirectories) {
        const fs::path path = root / dir;
        if (fs::is_directory(path, ec) && fs::is_empty(path, ec))
            fs::remove(path, ec);
    }
}

} // namespace pagersim
