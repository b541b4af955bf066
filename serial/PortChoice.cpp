/*
 * Keeps a port fixed in System Configuration pointing at the same cradle, matched by USB serial
 * number, when it reappears under another port name.
 */
#include "serial/PortChoice.h"

#include "serial/SerialDiscovery.h"
#include "serial/SysfsPorts.h"

void FollowChosenCradle(SPortChoice& choice, const CSerInfoArray& ports, const std::filesystem::path& root) {
    // Nothing is followed before System Configuration was accepted, or when no serial number was
    // recorded then.
    if (choice.m_bPortChosen != 1)
        return;
    const std::string serial = choice.m_strChosenSerial.Get();
    if (serial.empty())
        return;
    const std::string chosen = choice.m_strChosenPort.Get();
    for (const SSerInfo& port : ports)
        if (port.portName == chosen && UsbSerialNumber(port.portName, root) == serial)
            return; // still where it was
    // Otherwise the first listed port whose cradle has that serial number wins; with no match, the
    // old name stays.
    for (const SSerInfo& port : ports) {
        if (UsbSerialNumber(port.portName, root) == serial) {
            choice.m_strChosenPort.Set(port.portName);
            return;
        }
    }
}
