#pragma once
// The device-interface enumeration of this platform: the serial ports the kernel lists under
// <root>/sys/class/tty, named the way the cradle's driver names them on the desktop platform
// the tool came from, so that the cradle is recognised by the same friendly-name rule.
//
// For each tty with a device behind it, in natural order (ttyUSB2 before ttyUSB10):
//   friendlyName  driver cp210x: "Silicon Labs CP210x USB to UART Bridge (<tty>)";
//                 otherwise "<USB manufacturer> <USB product> (<tty>)", or "<tty>" without them
//   description   the USB product string, or the friendly name
//   portName      the tty name; devicePath <root>/dev/<tty>
//   isUsb         1 when a directory above the device holds idVendor
//
// A port bound to the cradle's driver is listed only once udev has finished with it (its entry
// <root>/run/udev/data/c<major>:<minor> exists): until then brltty or ModemManager may still be
// opening and probing it.
#include "serial/SerialDiscovery.h"

#include <filesystem>
#include <vector>

// Throws CDiscoveryError "SetupDiGetClassDevs failed. (err=%lx)" with errno when the tty class
// directory cannot be read; a single entry that cannot be read is left out.
std::vector<SSerInfo> ListSysfsSerialPorts(const std::filesystem::path& root);

// The USB serial number of the device behind the port `portName`; empty when it has none or the
// port is not there. It stays with the cradle when a replug gives it another port name.
std::string UsbSerialNumber(const std::string& portName, const std::filesystem::path& root);
