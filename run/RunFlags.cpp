/*
 * Defines the upgrade-ready flag starting at 0, so the Upgrade command stays unavailable until
 * something sets it to 1.
 */
#include "run/RunFlags.h"

std::atomic<int> g_bReadyToUpgrade{0};
