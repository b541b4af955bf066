#include "platform/OsInfo.h"

namespace platform {
namespace {

// Device-interface enumeration is the only method that can tell the cradle apart; these are the
// facts under which discovery chooses it.
constexpr OsVersionInfo kLinuxFacts{10, 0, PLATFORM_ID_NT};

class LinuxOsInfo final : public OsInfo {
public:
    bool QueryVersion(OsVersionInfo& info, unsigned long& /*error*/) const override {
        info = kLinuxFacts;
        return true;
    }
};

} // namespace

const OsInfo& SystemOsInfo() {
    static const LinuxOsInfo instance;
    return instance;
}

} // namespace platform
