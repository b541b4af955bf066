/*
 * Appends sixteen records, COM1 to COM16, to the discovery list without checking that any of those
 * ports exists.
 */
#include "serial/NumberedPorts.h"

#include "serial/SerialDiscovery.h"

#include <string>

namespace {
constexpr int kNumberedPortCount = 16;
constexpr const char* kPortNamePrefix = "COM";
constexpr const char* kWin32DevicePrefix = "\\\\.\\";
} // namespace

void AppendNumberedPorts(CSerInfoArray& list) {
    for (int n = 1; n <= kNumberedPortCount; ++n) {
        SSerInfo record;
        record.portName = kPortNamePrefix + std::to_string(n);
        record.devicePath = kWin32DevicePrefix + record.portName;
        list.Add(record);
    }
}
