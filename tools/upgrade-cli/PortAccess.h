#pragma once
// Whether this user may open a cradle's device file, and what to do when not.
#include <optional>
#include <string>

namespace cli {

// The file name of the udev rule that the package installs for CP210x cradles.
inline constexpr const char* kUdevRuleName = "70-corvane-upgrade.rules";

struct AccessProblem {
    std::string reason; // "cannot open <path>: <the system's reason>"
    std::string fix;    // what to do, several lines
};

// Nothing when this user may read and write `devicePath`, or when it cannot be opened for another
// reason than permission (it is gone: that is discovery's business).
std::optional<AccessProblem> PermissionProblem(const std::string& devicePath);

} // namespace cli
