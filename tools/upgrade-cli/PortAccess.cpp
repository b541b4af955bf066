/*
 * Checks with access() whether this user may read and write a device file and, only when
 * permission is the reason it may not, builds an AccessProblem whose fix text names the udev rule
 * and a group to join. The group is found by stat'ing the device and looking up its group id.
 */
#include "tools/upgrade-cli/PortAccess.h"

#include <array>
#include <cerrno>
#include <system_error>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cli {
namespace {

// Offered in the fix when the device's group is unknown or is root.
constexpr const char* kSerialGroup = "dialout";

// The group that owns the device, or empty when the system does not say.
std::string OwningGroup(const std::string& devicePath) {
    struct stat info {};
    if (::stat(devicePath.c_str(), &info) != 0)
        return {};
    group entry{};
    group* found = nullptr;
    std::array<char, 4096> buffer{};
    // A failed lookup, or an id with no group entry, yields the id's number as text, e.g. "20".
    if (::getgrgid_r(info.st_gid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return std::to_string(info.st_gid);
    return found->gr_name;
}

} // namespace

std::optional<AccessProblem> PermissionProblem(const std::string& devicePath) {
    if (::access(devicePath.c_str(), R_OK | W_OK) == 0)
        return std::nullopt;
    // Saved at once, since the stat and group lookup that follow may change errno.
    const int error = errno;
    // Other failures, such as ENOENT for an unplugged cradle, give nothing here.
    if (error != EACCES && error != EPERM)
        return std::nullopt;
    std::string group = OwningGroup(devicePath);
    if (group.empty() || group == "root")
        group = kSerialGroup;
    return AccessProblem{
        "cannot open " + devicePath + ": " + std::generic_category().message(error),
        std::string("Fix: install the package's udev rule ") + kUdevRuleName +
            ", which gives the logged-in user the cradle,\n"
            "then run 'sudo udevadm control --reload && sudo udevadm trigger' and plug the cradle in again;\n"
            "or add yourself to the device's group: 'sudo usermod -aG " +
            group + " $USER', then log out and in again."};
}

} // namespace cli
