#include "tools/upgrade-cli/CradleList.h"

#include "serial/DevicePath.h"
#include "serial/SerialDiscovery.h"

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace cli {
namespace {

// The USB serial number of the device that carries tty port `port`: the "serial" attribute of the
// first directory above the port's device that is a USB device (holds idVendor).
std::string UsbSerialNumber(const std::string& port) {
    std::error_code ec;
    fs::path dir = fs::canonical(SysRoot() / "sys" / "class" / "tty" / port / "device", ec);
    if (ec)
        return {};
    for (; dir.has_relative_path(); dir = dir.parent_path()) {
        if (!fs::exists(dir / "idVendor", ec))
            continue;
        std::ifstream file(dir / "serial");
        std::string serial;
        std::getline(file, serial);
        return serial;
    }
    return {};
}

} // namespace

bool ListCradles(std::vector<CradleInfo>& cradles, std::string* error) {
    cradles.clear();
    CSerInfoArray ports;
    if (const platform::Result found = DiscoverSerialPortsNoThrow(ports); !found) {
        if (error)
            *error = found.Reason();
        return false;
    }
    for (const SSerInfo& port : ports)
        cradles.push_back({port.portName, port.description, UsbSerialNumber(port.portName), port.devicePath});
    return true;
}

} // namespace cli
