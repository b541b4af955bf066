/*
 * Walks the Enum tree three levels deep: enumerators, then device ids (only *PNP0500 and *PNP0501,
 * except under USBPORTS, where every id is scanned), then instances, turning each instance that
 * has a PORTNAME value into a record. A key on that path that cannot be opened aborts the walk
 * with CDiscoveryError naming the key, while an unreadable value only skips or blanks its field.
 * EmptyRegistry has no keys at all, so a walk on it throws at Enum itself.
 */
#include "serial/RegistryPorts.h"

#include "serial/SerialDiscovery.h"

#include <string_view>

namespace {

constexpr const char* kEnumKey = "Enum";
constexpr const char* kEnumFailed = "Could not read from HKLM\\Enum";
constexpr const char* kKeyFailedPrefix = "Could not read from HKLM\\Enum\\";
constexpr const char* kInstanceFailedPrefix = "Could not read from HKLM\\Enum\\...\\";

constexpr std::string_view kUsbPortsEnumerator = "USBPORTS";
constexpr std::string_view kSerialDeviceIds[] = {"*PNP0500", "*PNP0501"};
constexpr const char* kPortNameValue = "PORTNAME";
constexpr const char* kFriendlyNameValue = "FRIENDLYNAME";
constexpr const char* kWin32DevicePrefix = "\\\\.\\";

// Key names and values are read into buffers of this size (terminating zero included); a
// longer one fails to read like any other unreadable entry.
constexpr std::size_t kBufferSize = 128;

// Enumeration stops at the first index that fails or yields a name of 128 characters or more, so
// every subkey after such a name is also left unvisited.
bool EnumName(const CRegistryKey& key, std::size_t index, std::string& name) {
    return key.EnumSubKey(index, name) && name.size() < kBufferSize;
}

// The same length rule applies to values: 127 characters are read, 128 count as unreadable.
bool ReadValue(const CRegistryKey& key, const char* valueName, std::string& value) {
    return key.QueryValue(valueName, value) && value.size() < kBufferSize;
}

// The caller builds the message; a subkey that fails to open ends the whole walk rather than being
// skipped.
std::unique_ptr<CRegistryKey> OpenOrThrow(const CRegistryKey& parent, const std::string& name,
                                          const std::string& error) {
    auto key = parent.OpenSubKey(name);
    if (!key)
        throw CDiscoveryError(error);
    return key;
}

// Linear search by port name, so a port seen twice keeps its first position but holds the record
// read later.
void AddOrReplace(CSerInfoArray& list, const SSerInfo& record) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto index = static_cast<std::ptrdiff_t>(i);
        if (list[index].portName == record.portName) {
            list.SetAt(index, record);
            return;
        }
    }
    list.Add(record);
}

void ScanInstances(const CRegistryKey& device, bool isUsb, CSerInfoArray& list) {
    std::string instanceName;
    for (std::size_t index = 0; EnumName(device, index, instanceName); ++index) {
        const auto instance = OpenOrThrow(device, instanceName, kInstanceFailedPrefix + instanceName);
        SSerInfo record;
        // An instance without a readable port name is not a port and is skipped.
        if (!ReadValue(*instance, kPortNameValue, record.portName))
            continue;
        // A value rejected for its length may already be in the string, so it is cleared.
        if (!ReadValue(*instance, kFriendlyNameValue, record.friendlyName))
            record.friendlyName.clear();
        record.devicePath = kWin32DevicePrefix + record.portName;
        // Every instance under USBPORTS is marked as USB, whatever its device id.
        record.isUsb = isUsb ? 1 : 0;
        AddOrReplace(list, record);
    }
}

// Exact, case-sensitive comparison with the two serial ids.
bool IsSerialDeviceId(std::string_view id) {
    for (const auto serial : kSerialDeviceIds) {
        if (id == serial)
            return true;
    }
    return false;
}

// Every lookup fails: any subkey opens as null, enumeration ends at index 0, and no value exists.
class CEmptyRegistry final : public CRegistryKey {
public:
    std::unique_ptr<CRegistryKey> OpenSubKey(const std::string&) const override { return nullptr; }
    bool EnumSubKey(std::size_t, std::string&) const override { return false; }
    bool QueryValue(const std::string&, std::string&) const override { return false; }
};

} // namespace

const CRegistryKey& EmptyRegistry() {
    // A function-local static, built on the first call and shared by all callers.
    static const CEmptyRegistry instance;
    return instance;
}

void AppendRegistryPorts(const CRegistryKey& localMachine, CSerInfoArray& list) {
    const auto enumKey = OpenOrThrow(localMachine, kEnumKey, kEnumFailed);
    std::string enumeratorName;
    for (std::size_t e = 0; EnumName(*enumKey, e, enumeratorName); ++e) {
        const auto enumerator = OpenOrThrow(*enumKey, enumeratorName, kKeyFailedPrefix + enumeratorName);
        // Decided per enumerator: the USB case also sets isUsb on the records.
        const bool usbPorts = enumeratorName == kUsbPortsEnumerator;
        std::string deviceId;
        for (std::size_t d = 0; EnumName(*enumerator, d, deviceId); ++d) {
            if (!usbPorts && !IsSerialDeviceId(deviceId))
                continue;
            // The message names both levels, such as Enum\<enumerator>\*PNP0501.
            const auto device =
                OpenOrThrow(*enumerator, deviceId, kKeyFailedPrefix + enumeratorName + "\\" + deviceId);
            ScanInstances(*device, usbPorts, list);
        }
    }
}
