#pragma once
// The simulated cradle as device discovery sees it: below a root directory, the sysfs tree of a
// CP210x USB-to-UART bridge bound to the cp210x driver on ttyUSB<n>, laid out as Linux shows a
// real one, and <root>/dev/ttyUSB<n> as a symlink to the pager's pty. Each number gets its own
// USB device (usb1/1-<n+1>), so several cradles can share one root.
#include <filesystem>
#include <string>

namespace pagersim {

inline constexpr const char* kCradleVendorId = "10c4";
inline constexpr const char* kCradleProductId = "ea60";
inline constexpr const char* kCradleManufacturer = "Silicon Labs";
inline constexpr const char* kCradleProduct = "CP2102 USB to UART Bridge Controller";
inline constexpr const char* kCradleDriver = "cp210x";
// The major number of ttyUSB devices; ttyUSB<n> is 188:<n>.
inline constexpr int kUsbSerialMajor = 188;

// The cradle's USB serial number, different for each n.
std::string CradleSerialNumber(int n);
// <root>/run/udev/data/c188:<n>: udev has finished with the device once this exists.
std::filesystem::path CradleUdevEntry(const std::filesystem::path& root, int n);
// Writes the udev entry of ttyUSB<n>, as udev does when its rules have run.
bool MarkCradleSettled(const std::filesystem::path& root, int n);

// <root>/dev/ttyUSB<n>
std::filesystem::path CradleDevicePath(const std::filesystem::path& root, int n);
// <root>/sys/devices/.../1-<n+1>/1-<n+1>:1.0/ttyUSB<n>: the usb-serial port directory.
std::filesystem::path CradlePortDirectory(const std::filesystem::path& root, int n);

// Lays out the tree of ttyUSB<n>, with <root>/dev/ttyUSB<n> pointing at `ttyPath`, and, when
// `settled`, udev's entry and the /dev/serial/by-id link. Fails, laying out nothing, when
// ttyUSB<n> is already there; on failure `error` says why.
bool CreateCradleTree(const std::filesystem::path& root, int n, const std::string& ttyPath,
                      std::string* error = nullptr, bool settled = true);
// Removes the tree of ttyUSB<n>. The directories that all cradles share go only with the last
// cradle, and only when nothing else lives in them.
void RemoveCradleTree(const std::filesystem::path& root, int n);

} // namespace pagersim
