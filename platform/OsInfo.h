#pragma once
// The operating-system facts port discovery chooses its enumeration method by. The discovery
// logic asks this interface, never the system directly, so that every method can be exercised
// with in-memory facts.
#include <cstdint>

namespace platform {

// Platform id of the NT family, the only one whose old releases list numbered ports.
inline constexpr std::uint32_t PLATFORM_ID_NT = 2;

struct OsVersionInfo {
    std::uint32_t majorVersion = 0;
    std::uint32_t minorVersion = 0;
    std::uint32_t platformId = 0;
};

class OsInfo {
public:
    virtual ~OsInfo() = default;
    // Fills `info`; on failure returns false with the platform's error code in `error`.
    virtual bool QueryVersion(OsVersionInfo& info, unsigned long& error) const = 0;
};

} // namespace platform
