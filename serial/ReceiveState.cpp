#include "serial/ReceiveState.h"

std::uint8_t g_rxBuffer[RX_BUFFER_SIZE] = {};
int g_nRxWritePos = 0;
int g_nRxReadPos = 0;
std::uint8_t g_byDecoderState = 0;

platform::EventSlot g_hResponseEvent;

std::atomic<int> g_bCommRunning{0};

namespace {
std::atomic<ResponseDecoder> g_pfnDecoder{nullptr};
} // namespace

void SetResponseDecoder(ResponseDecoder decoder) {
    g_pfnDecoder.store(decoder);
}

ResponseDecoder GetResponseDecoder() {
    return g_pfnDecoder.load();
}
