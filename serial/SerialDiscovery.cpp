#include "serial/SerialDiscovery.h"

#include "platform/OsInfo.h"
#include "serial/DevicePath.h"
#include "serial/NumberedPorts.h"
#include "serial/PortChoice.h"
#include "serial/RegistryPorts.h"
#include "serial/SysfsPorts.h"

#include <array>
#include <cstdio>
#include <string_view>

namespace {

constexpr const char* kOsVersionFailed = "Could not get OS version. (err=%lx)";

// Releases from this major version on enumerate device interfaces.
constexpr std::uint32_t kDeviceInterfaceMajor = 5;

// Friendly-name prefixes (text before the first "(") under which the cradle's bridge appears.
constexpr std::array<std::string_view, 4> kCradlePrefixes = {
    "CP210x USB to UART Bridge Controller ",
    "CP210x USB to UART Bridge Controller",
    "Silicon Labs CP210x USB to UART Bridge ",
    "Silicon Labs CP210x USB to UART Bridge",
};

bool IsCradle(std::string_view friendlyName) {
    const auto open = friendlyName.find('(');
    const auto prefix = open == std::string_view::npos ? std::string_view{} : friendlyName.substr(0, open);
    for (const auto accepted : kCradlePrefixes) {
        if (prefix == accepted)
            return true;
    }
    return false;
}

// Text between the first "(" and the first ")" (to the end when ")" is missing or comes first).
std::string PortNameIn(const std::string& friendlyName) {
    const auto open = friendlyName.find('(');
    const auto close = friendlyName.find(')');
    const auto begin = open + 1;
    if (close == std::string::npos || close < begin)
        return friendlyName.substr(begin);
    return friendlyName.substr(begin, close - begin);
}

// Only cradle ports enter the list on this path: built-in ports and other adapters stay out.
// The friendly name carries the device's own USB strings, so a name whose "(...)" is not the port
// it was found at is not taken: the port name chooses the device file the run opens.
void AppendCradlePorts(const std::filesystem::path& sysRoot, CSerInfoArray& list) {
    for (const SSerInfo& device : ListSysfsSerialPorts(sysRoot)) {
        if (!IsCradle(device.friendlyName) || PortNameIn(device.friendlyName) != device.portName)
            continue;
        list.Add(device);
        list.MarkCradleAccepted();
    }
}

// Fills the names the enumeration left empty: "Communications Port (COM1)" describes itself as
// "Communications Port"; a name that is only "(COM1)" stays whole.
void CompleteRecords(CSerInfoArray& list) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        SSerInfo& record = list[static_cast<std::ptrdiff_t>(i)];
        if (record.friendlyName.empty())
            record.friendlyName = record.portName;
        if (!record.description.empty())
            continue;
        record.description = record.friendlyName;
        const auto cut = record.description.find(" (");
        const auto close = record.description.find(')');
        if (cut != std::string::npos && cut > 0 && close == record.description.size() - 1)
            record.description.resize(cut);
    }
}

} // namespace

std::size_t CSerInfoArray::Checked(std::ptrdiff_t index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= m_items.size())
        throw std::out_of_range("port list index " + std::to_string(index) + " outside 0.." +
                                std::to_string(m_items.size()));
    return static_cast<std::size_t>(index);
}

std::string FormatDiscoveryError(const char* format, unsigned long error) {
    std::array<char, 256> text{};
    std::snprintf(text.data(), text.size(), format, error);
    return text.data();
}

void DiscoverSerialPorts(CSerInfoArray& list, const SDiscoverySources& sources, SPortChoice* choice) {
    list.RemoveAll();
    platform::OsVersionInfo version;
    unsigned long error = 0;
    if (!sources.os.QueryVersion(version, error))
        throw CDiscoveryError(FormatDiscoveryError(kOsVersionFailed, error));

    if (version.majorVersion >= kDeviceInterfaceMajor) {
        DiscoverDeviceTreePorts(list, sources.sysRoot, choice);
        return;
    }
    if (version.platformId == platform::PLATFORM_ID_NT)
        AppendNumberedPorts(list);
    else
        AppendRegistryPorts(sources.localMachine, list);
    CompleteRecords(list);
}

void DiscoverDeviceTreePorts(CSerInfoArray& list, const std::filesystem::path& sysRoot, SPortChoice* choice) {
    list.RemoveAll();
    AppendCradlePorts(sysRoot, list);
    if (choice)
        FollowChosenCradle(*choice, list, sysRoot);
    CompleteRecords(list);
}

void DiscoverSerialPorts(CSerInfoArray& list, SPortChoice* choice) {
    DiscoverDeviceTreePorts(list, SysRoot(), choice);
}

platform::Result DiscoverSerialPortsNoThrow(CSerInfoArray& list, SPortChoice* choice) {
    try {
        DiscoverSerialPorts(list, choice);
        return {};
    } catch (const CDiscoveryError& e) {
        list.RemoveAll();
        return platform::Result::Failure(e.what());
    }
}
