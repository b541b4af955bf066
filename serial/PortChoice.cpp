#include "serial/PortChoice.h"

#include "serial/SerialDiscovery.h"
#include "serial/SysfsPorts.h"

std::atomic<int> g_bAutoSelectPort{1};
std::atomic<int> g_bPortChosen{0};
CGuardedString g_strChosenPort;
CGuardedString g_strChosenSerial;

void FollowChosenCradle(const CSerInfoArray& ports, const std::filesystem::path& root) {
    if (g_bPortChosen != 1)
        return;
    const std::string serial = g_strChosenSerial.Get();
    if (serial.empty())
        return;
    const std::string chosen = g_strChosenPort.Get();
    for (const SSerInfo& port : ports)
        if (port.portName == chosen && UsbSerialNumber(port.portName, root) == serial)
            return; // still where it was
    for (const SSerInfo& port : ports) {
        if (UsbSerialNumber(port.portName, root) == serial) {
            g_strChosenPort.Set(port.portName);
            return;
        }
    }
}
std::atomic<int> g_bDeviceChosen{0};
std::atomic<int> g_nDeviceIndex{0};
