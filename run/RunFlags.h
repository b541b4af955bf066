#pragma once
// Process-wide state of the upgrade run that the application shell also reads.
#include <atomic>

// 1 while no upgrade dialog runs, so that the Upgrade command may start one.
extern std::atomic<int> g_bReadyToUpgrade;
