#include "serial/SysfsPorts.h"

#include "serial/DevicePath.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <string_view>

#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr const char* kClassDevsFailed = "SetupDiGetClassDevs failed. (err=%lx)";

constexpr const char* kTtyClassDir = "sys/class/tty";
constexpr const char* kSysDir = "sys";
constexpr const char* kCradleDriver = "cp210x";
constexpr const char* kCradleBridgeName = "Silicon Labs CP210x USB to UART Bridge";
constexpr const char* kUsbVendorFile = "idVendor";
constexpr const char* kUsbManufacturerFile = "manufacturer";
constexpr const char* kUsbProductFile = "product";
constexpr const char* kUsbSerialFile = "serial";
constexpr const char* kDeviceNumberFile = "dev";
constexpr const char* kUdevDataDir = "run/udev/data";

// Orders digit runs by value, so ttyUSB2 comes before ttyUSB10.
bool NaturalLess(std::string_view a, std::string_view b) {
    const auto isDigit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            std::size_t ei = i;
            std::size_t ej = j;
            while (ei < a.size() && isDigit(a[ei]))
                ++ei;
            while (ej < b.size() && isDigit(b[ej]))
                ++ej;
            auto na = a.substr(i, ei - i);
            auto nb = b.substr(j, ej - j);
            na.remove_prefix(std::min(na.find_first_not_of('0'), na.size()));
            nb.remove_prefix(std::min(nb.find_first_not_of('0'), nb.size()));
            if (na.size() != nb.size())
                return na.size() < nb.size();
            if (na != nb)
                return na < nb;
            i = ei;
            j = ej;
            continue;
        }
        if (a[i] != b[j])
            return a[i] < b[j];
        ++i;
        ++j;
    }
    if ((a.size() - i) != (b.size() - j))
        return (a.size() - i) < (b.size() - j);
    return a < b; // equal by value ("tty01" / "tty1"): any fixed order
}

// The text of the link `path` (relative to the directory `dirFd`), one system call.
bool ReadLinkAt(int dirFd, const std::string& path, std::string& text) {
    std::array<char, PATH_MAX> buffer;
    const ssize_t length = ::readlinkat(dirFd, path.c_str(), buffer.data(), buffer.size());
    if (length < 0 || static_cast<std::size_t>(length) >= buffer.size())
        return false;
    text.assign(buffer.data(), static_cast<std::size_t>(length));
    return true;
}

// A sysfs attribute's text without its line end; empty when it cannot be read.
std::string ReadAttribute(const std::string& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    std::array<char, 512> buffer; // USB strings are at most 126 characters, up to 3 bytes each
    const ssize_t length = ::read(fd, buffer.data(), buffer.size());
    ::close(fd);
    std::string text(buffer.data(), length > 0 ? static_cast<std::size_t>(length) : 0);
    if (const auto end = text.find('\n'); end != std::string::npos)
        text.resize(end);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    return text;
}

// The USB device directory above `device` (the one holding idVendor) and still below sys/, or
// empty.
std::string UsbDeviceAbove(std::string dir, const std::string& sysDir) {
    std::string probe;
    for (;;) {
        const auto slash = dir.rfind('/');
        if (slash == std::string::npos)
            return {};
        dir.resize(slash);
        if (dir.size() <= sysDir.size() || dir.compare(0, sysDir.size(), sysDir) != 0 ||
            dir[sysDir.size()] != '/')
            return {};
        probe.assign(dir).append("/").append(kUsbVendorFile);
        if (::access(probe.c_str(), F_OK) == 0)
            return dir;
    }
}

// udev has run its rules for the tty `name`: its database entry, named by the device number the
// class entry gives, exists.
bool UdevFinished(const fs::path& classDir, const fs::path& root, const std::string& name) {
    const std::string number = ReadAttribute((classDir / name / kDeviceNumberFile).native());
    if (number.empty())
        return false;
    return ::access((root / kUdevDataDir / ("c" + number)).c_str(), F_OK) == 0;
}

// The port record of the tty class entry `name`, whose device link reads `deviceLink`; false when
// the entry cannot be read.
bool DescribePort(int classFd, const fs::path& classDir, const fs::path& root, const fs::path& sysDir,
                  const std::string& name, const std::string& deviceLink, SSerInfo& port) {
    // Where the entry itself lies decides where its relative device link leads; sysfs links run
    // through plain directories, so the link texts alone give the device's directory.
    fs::path entryDir = classDir / name;
    std::string entryLink;
    if (ReadLinkAt(classFd, name, entryLink))
        entryDir = classDir / entryLink;
    else if (errno != EINVAL) // EINVAL: a directory, not a link
        return false;
    const fs::path device = (entryDir / deviceLink).lexically_normal();

    std::string driverLink;
    const bool hasDriver = ReadLinkAt(classFd, name + "/device/driver", driverLink);
    const std::string usbDevice = UsbDeviceAbove(device.native(), sysDir.native());

    std::string manufacturer;
    std::string product;
    if (!usbDevice.empty()) {
        manufacturer = ReadAttribute(usbDevice + "/" + kUsbManufacturerFile);
        product = ReadAttribute(usbDevice + "/" + kUsbProductFile);
    }

    if (hasDriver && fs::path(driverLink).filename() == kCradleDriver) {
        if (!UdevFinished(classDir, root, name))
            return false; // not settled yet: it is not offered before it is
        port.friendlyName = std::string(kCradleBridgeName) + " (" + name + ")";
    } else {
        std::string deviceName = manufacturer;
        if (!product.empty())
            deviceName += (deviceName.empty() ? "" : " ") + product;
        port.friendlyName = deviceName.empty() ? name : deviceName + " (" + name + ")";
    }
    port.description = product.empty() ? port.friendlyName : product;
    port.portName = name;
    port.devicePath = DevicePathForPort(name, root);
    port.isUsb = usbDevice.empty() ? 0 : 1;
    return true;
}

// An open directory, closed on every way out.
class CDirectory {
public:
    explicit CDirectory(const fs::path& path) : m_dir(::opendir(path.c_str())) {}
    ~CDirectory() {
        if (m_dir)
            ::closedir(m_dir);
    }
    CDirectory(const CDirectory&) = delete;
    CDirectory& operator=(const CDirectory&) = delete;
    DIR* Get() const { return m_dir; }

private:
    DIR* m_dir;
};

[[noreturn]] void ThrowClassDevsFailed(int error) {
    throw CDiscoveryError(FormatDiscoveryError(kClassDevsFailed, static_cast<unsigned long>(error)));
}

} // namespace

std::vector<SSerInfo> ListSysfsSerialPorts(const fs::path& root) {
    const fs::path classDir = (root / kTtyClassDir).lexically_normal();
    const fs::path sysDir = (root / kSysDir).lexically_normal();

    const CDirectory dir(classDir);
    if (!dir.Get())
        ThrowClassDevsFailed(errno);
    // Most entries are virtual terminals without a device: one system call each tells them
    // apart, and only the few real ports are put in order and looked at further.
    const int classFd = ::dirfd(dir.Get());
    struct SEntry {
        std::string name;
        std::string deviceLink;
    };
    std::vector<SEntry> entries;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir.Get());
        if (!entry) {
            if (errno != 0)
                ThrowClassDevsFailed(errno);
            break;
        }
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        std::string deviceLink;
        if (ReadLinkAt(classFd, std::string(name) + "/device", deviceLink))
            entries.push_back({std::string(name), std::move(deviceLink)});
    }
    std::sort(entries.begin(), entries.end(),
              [](const SEntry& a, const SEntry& b) { return NaturalLess(a.name, b.name); });

    std::vector<SSerInfo> ports;
    for (const SEntry& entry : entries) {
        SSerInfo port;
        if (DescribePort(classFd, classDir, root, sysDir, entry.name, entry.deviceLink, port))
            ports.push_back(std::move(port));
    }
    return ports;
}

std::string UsbSerialNumber(const std::string& portName, const fs::path& root) {
    if (portName.empty() || portName.find('/') != std::string::npos)
        return {};
    const fs::path sysDir = (root / kSysDir).lexically_normal();
    std::error_code ec;
    const fs::path device = fs::canonical(root / kTtyClassDir / portName / "device", ec);
    if (ec)
        return {};
    // canonical resolves the root's own links too; the USB device lies below the resolved sys/.
    const fs::path resolvedSys = fs::canonical(sysDir, ec);
    if (ec)
        return {};
    const std::string usbDevice = UsbDeviceAbove(device.native() + "/x", resolvedSys.native());
    return usbDevice.empty() ? std::string() : ReadAttribute(usbDevice + "/" + kUsbSerialFile);
}
