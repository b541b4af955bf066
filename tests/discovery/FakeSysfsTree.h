#pragma once
// A device tree in a temporary directory, laid out like the kernel's sysfs: class/tty entries
// linking into devices/, USB serial ports under a USB device directory holding idVendor and the
// strings, driver links into bus/. Removed again on destruction.
#include "tests/support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

class CFakeSysfsTree {
public:
    struct SUsbDevice {
        std::string driver; // e.g. cp210x, ftdi_sio
        std::string idVendor;
        std::string idProduct;
        std::string manufacturer; // empty: no such file
        std::string product;      // empty: no such file
    };

    static SUsbDevice Cp2102() {
        return {"cp210x", "10c4", "ea60", "Silicon Labs", "CP2102 USB to UART Bridge Controller"};
    }
    static SUsbDevice Ft232r() { return {"ftdi_sio", "0403", "6001", "FTDI", "FT232R USB UART"}; }

    CFakeSysfsTree() {
        std::filesystem::create_directories(ClassDir());
        std::filesystem::create_directories(Root() / "dev");
    }

    const std::filesystem::path& Root() const { return m_dir.Path(); }
    std::filesystem::path ClassDir() const { return Root() / "sys/class/tty"; }

    // A USB serial port, the n-th device on bus 1: .../usb1/1-<n>/1-<n>:1.0/<tty>/tty/<tty>, with
    // the USB serial number SerialOf(n). Settled: udev has finished with it (its database entry
    // exists).
    void AddUsbSerial(const std::string& tty, int n, const SUsbDevice& usb, bool settled = true) {
        const std::string port = "1-" + std::to_string(n);
        const auto usbDir = Sys() / "devices/pci0000:00/0000:00:14.0/usb1" / port;
        const auto interfaceDir = usbDir / (port + ":1.0");
        const auto deviceDir = interfaceDir / tty;
        const auto classDevDir = deviceDir / "tty" / tty;
        std::filesystem::create_directories(classDevDir);
        Write(usbDir / "idVendor", usb.idVendor);
        Write(usbDir / "idProduct", usb.idProduct);
        if (!usb.manufacturer.empty())
            Write(usbDir / "manufacturer", usb.manufacturer);
        if (!usb.product.empty())
            Write(usbDir / "product", usb.product);
        Write(usbDir / "serial", SerialOf(n));
        Link(interfaceDir / "driver", Sys() / "bus/usb/drivers" / usb.driver);
        Link(deviceDir / "driver", Sys() / "bus/usb-serial/drivers" / usb.driver);
        Link(classDevDir / "device", deviceDir);
        const std::string number = "188:" + std::to_string(m_nextMinor++);
        Write(classDevDir / "dev", number);
        m_udevEntries[tty] = Root() / "run/udev/data" / ("c" + number);
        AddClassEntry(tty, classDevDir);
        if (settled)
            Settle(tty);
    }

    static std::string SerialOf(int n) { return "CRADLE" + std::to_string(n); }

    // udev has run its rules for the port.
    void Settle(const std::string& tty) {
        std::filesystem::create_directories(Root() / "run/udev/data");
        Write(m_udevEntries.at(tty), "E:ID_SERIAL_SHORT=x");
    }

    // The port goes, as on unplugging: class entry, device node, udev entry and the USB device.
    void Remove(const std::string& tty, int n) {
        std::error_code ec;
        std::filesystem::remove(ClassDir() / tty, ec);
        std::filesystem::remove(Root() / "dev" / tty, ec);
        std::filesystem::remove(m_udevEntries.at(tty), ec);
        std::filesystem::remove_all(
            Sys() / "devices/pci0000:00/0000:00:14.0/usb1" / ("1-" + std::to_string(n)), ec);
    }

    // A built-in port such as ttyS0, bound to the platform's 8250 driver.
    void AddPlatformSerial(const std::string& tty) {
        const auto deviceDir = Sys() / "devices/platform/serial8250";
        const auto classDevDir = deviceDir / "tty" / tty;
        std::filesystem::create_directories(classDevDir);
        Link(deviceDir / "driver", Sys() / "bus/platform/drivers/serial8250");
        Link(classDevDir / "device", deviceDir);
        AddClassEntry(tty, classDevDir);
    }

    // A virtual terminal: no device behind it.
    void AddVirtualTerminal(const std::string& tty) {
        const auto classDevDir = Sys() / "devices/virtual/tty" / tty;
        std::filesystem::create_directories(classDevDir);
        AddClassEntry(tty, classDevDir);
    }

    // A class entry whose link leads to itself, so nothing behind it can be read.
    void AddLoopingEntry(const std::string& tty) {
        std::filesystem::create_directory_symlink(tty, ClassDir() / tty);
    }

private:
    std::filesystem::path Sys() const { return Root() / "sys"; }

    void AddClassEntry(const std::string& tty, const std::filesystem::path& classDevDir) {
        Link(ClassDir() / tty, classDevDir);
        Write(Root() / "dev" / tty, "");
    }

    // Relative links, as sysfs has them, so the tree can be read from anywhere.
    static void Link(const std::filesystem::path& link, const std::filesystem::path& target) {
        if (!std::filesystem::exists(target))
            std::filesystem::create_directories(target);
        if (std::filesystem::is_symlink(std::filesystem::symlink_status(link)))
            return;
        std::filesystem::create_directory_symlink(target.lexically_relative(link.parent_path()), link);
    }

    static void Write(const std::filesystem::path& file, const std::string& text) {
        std::ofstream(file) << text << (text.empty() ? "" : "\n");
    }

    const testsupport::TempDir m_dir{"sysroot"};
    int m_nextMinor = 0;
    std::map<std::string, std::filesystem::path> m_udevEntries;
};
