#pragma once
// Process-wide state of the upgrade run that the application shell also reads.
#include <atomic>
#include <cstdint>

// 1 while no upgrade dialog runs, so that the Upgrade command may start one.
extern std::atomic<int> g_bReadyToUpgrade;

// The versions this kit carries, as five characters each ("R01.08" and "R01.01" when shown).
extern std::uint8_t g_abyKitFwVersion[5];
extern std::uint8_t g_abyKitCpVersion[5];
