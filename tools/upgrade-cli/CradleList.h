#pragma once
// The cradles the run's own discovery finds, with what a technician needs to tell them apart.
#include <string>
#include <vector>

namespace cli {

struct CradleInfo {
    std::string port;         // e.g. ttyUSB0: what --port takes
    std::string description;  // the USB device's product text
    std::string serialNumber; // the USB serial number, empty when the device has none
    std::string devicePath;   // the device file the run opens
};

// The cradles in discovery's order. False, with the system's message in `error`, when discovery
// cannot ask the system.
bool ListCradles(std::vector<CradleInfo>& cradles, std::string* error);

} // namespace cli
