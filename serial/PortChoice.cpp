#include "serial/PortChoice.h"

std::atomic<int> g_bAutoSelectPort{1};
std::atomic<int> g_bPortChosen{0};
CGuardedString g_strChosenPort;
std::atomic<int> g_bDeviceChosen{0};
std::atomic<int> g_nDeviceIndex{0};
