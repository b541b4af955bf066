/*
 * Takes the device root from CORVANE_SYSROOT, using "/" when it is unset or empty, and places port
 * device files under its dev directory.
 */
#include "serial/DevicePath.h"

#include <cstdlib>

namespace {
constexpr const char* kSysRootVariable = "CORVANE_SYSROOT";
}

std::filesystem::path SysRoot() {
    const char* root = std::getenv(kSysRootVariable);
    return (root && *root) ? std::filesystem::path(root) : std::filesystem::path("/");
}

std::string DevicePathForPort(const std::string& portName, const std::filesystem::path& root) {
    return (root / "dev" / portName).string();
}
