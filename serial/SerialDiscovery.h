#pragma once
// Port discovery: lists the machine's serial ports as SSerInfo records and recognises the
// programming cradle (a CP210x USB-to-UART bridge) by the friendly name the system gives it.
// The list it fills says whether the pass accepted a cradle port, so each caller (the run, the
// application's idle check, the port dialogs) keeps its own idea of whether a cradle is there.
#include "platform/Result.h"

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {
class OsInfo;
}
class CRegistryKey;
struct SPortChoice;

// One discovered serial port.
struct SSerInfo {
    std::string devicePath;   // what the port is opened by
    std::string portName;     // e.g. ttyUSB0
    std::string friendlyName; // as a rule "<device name> (<port name>)"
    int isUsb = 0;            // 1 when the port belongs to a USB device
    std::string description;  // the device description

    bool operator==(const SSerInfo&) const = default;
};

// The caller's list of discovered ports, in the order discovery found them. An index outside
// the list throws std::out_of_range; a row index such as -1 can therefore never reach memory.
class CSerInfoArray {
public:
    void RemoveAll() {
        m_items.clear();
        m_bCradleAccepted = false;
    }
    // True when the pass that filled the list accepted a cradle port (the key-tree paths of old
    // systems list ports without vouching for any).
    bool CradleAccepted() const { return m_bCradleAccepted; }
    void MarkCradleAccepted() { m_bCradleAccepted = true; }
    void Add(const SSerInfo& info) { m_items.push_back(info); }
    std::size_t size() const { return m_items.size(); }
    bool empty() const { return m_items.empty(); }

    SSerInfo& operator[](std::ptrdiff_t index) { return m_items[Checked(index)]; }
    const SSerInfo& operator[](std::ptrdiff_t index) const { return m_items[Checked(index)]; }
    void SetAt(std::ptrdiff_t index, const SSerInfo& info) { m_items[Checked(index)] = info; }

    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

private:
    std::size_t Checked(std::ptrdiff_t index) const;

    std::vector<SSerInfo> m_items;
    bool m_bCradleAccepted = false;
};

// The text error of a failed discovery: what() is the message shown to the user.
class CDiscoveryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The message `format` with the platform error code put in for its "%lx" (lower-case hex).
std::string FormatDiscoveryError(const char* format, unsigned long error);

// Where a pass takes its facts from, on a system whose release decides how its ports are listed:
// the device tree on current releases, the numbered names or the hardware key tree on old ones.
// Those older methods are kept for such a system; a Linux build has one way, the device tree.
struct SDiscoverySources {
    const platform::OsInfo& os;
    const CRegistryKey& localMachine; // root of the hardware key tree (old systems only)
    std::filesystem::path sysRoot;    // root under which the device tree (sys/, dev/) lies
};

// Empties `list` and fills it with the ports of the running system (device tree below
// SysRoot()). Throws CDiscoveryError when the system cannot be asked; the list then holds the
// records appended so far. With a `choice`, a chosen cradle found under another port name takes
// that name along (FollowChosenCradle).
void DiscoverSerialPorts(CSerInfoArray& list, SPortChoice* choice = nullptr);
// The same pass over the device tree below `sysRoot`.
void DiscoverDeviceTreePorts(CSerInfoArray& list, const std::filesystem::path& sysRoot,
                             SPortChoice* choice = nullptr);
// The pass of a system that chooses its method by its release; throws CDiscoveryError also when
// the release cannot be read.
void DiscoverSerialPorts(CSerInfoArray& list, const SDiscoverySources& sources,
                         SPortChoice* choice = nullptr);

// DiscoverSerialPorts as every caller outside discovery uses it (the idle cradle check, the
// connect step, the port dialogs, the runner): the error does not escape. A failure carries the
// message and leaves the list empty: a failed pass vouches for no cradle.
platform::Result DiscoverSerialPortsNoThrow(CSerInfoArray& list, SPortChoice* choice = nullptr);
