#pragma once
// Versions as the pager holds them, and the ones this kit carries.
#include <array>
#include <cstdint>

// A version as the pager reports it: five characters such as R, 0, 1, 0, 7.
using PagerVersion = std::array<std::uint8_t, 5>;

// What this kit writes; shown as "R01.08" and "R01.01" (VersionText).
inline constexpr PagerVersion kKitFwVersion{'R', '0', '1', '0', '8'};
inline constexpr PagerVersion kKitCpVersion{'R', '0', '1', '0', '1'};
