#pragma once
// Where the system's device tree lies and which device file a serial port is opened by.
#include <filesystem>
#include <string>

// Root directory of the device tree: "/" unless the environment variable CORVANE_SYSROOT names
// another (tests and the pager simulator lay out their own sys/ and dev/ there).
std::filesystem::path SysRoot();

// The device file of the port named `portName`: <root>/dev/<portName>.
std::string DevicePathForPort(const std::string& portName, const std::filesystem::path& root = SysRoot());
