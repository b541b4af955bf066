#pragma once
// Which cradle a run uses, settled before the run starts, so that the run never needs the window
// program's Connected Devices dialog.
#include <optional>
#include <string>

struct SPortChoice;

namespace cli {

class CConsoleOutput;

struct PortSelection {
    std::string port;       // empty when no cradle is connected: the run then reports it itself
    std::string devicePath; // the device file of `port`
    std::string usbSerial;  // the cradle's USB serial number, empty when unknown
};

// `requested` is --port's value (a port name, a device path or link to it, a USB serial number)
// or empty. Several cradles without it: a numbered choice on the
// terminal. Returns the selection, or sets `exitCode` (usage error, choice cancelled) and returns
// nothing.
std::optional<PortSelection> SelectPort(const std::string& requested, int interruptFd,
                                        CConsoleOutput& console, int& exitCode);

// Makes a run handed `choice` use `selection` as System Configuration would.
void ApplyPortSelection(const PortSelection& selection, SPortChoice& choice);

} // namespace cli
