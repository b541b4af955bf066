#include "run/RunFlags.h"

std::atomic<int> g_bReadyToUpgrade{0};
std::uint8_t g_abyKitFwVersion[5] = {'R', '0', '1', '0', '8'};
std::uint8_t g_abyKitCpVersion[5] = {'R', '0', '1', '0', '1'};
