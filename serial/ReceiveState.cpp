/*
 * Defines the process-wide receive globals and the lock-free hooks for the response decoder and a
 * receive tap.
 */
#include "serial/ReceiveState.h"

// Receive buffer, positions and decoder state, all zero at program start.
std::uint8_t g_rxBuffer[RX_BUFFER_SIZE] = {};
int g_nRxWritePos = 0;
int g_nRxReadPos = 0;
std::uint8_t g_byDecoderState = 0;

platform::EventSlot g_hResponseEvent;

std::atomic<int> g_bCommRunning{0};

namespace {
// Each hook is an atomic pointer, so it can be replaced while another thread reads it.
std::atomic<ResponseDecoder> g_pfnDecoder{nullptr};
std::atomic<ReceiveTap> g_pfnReceiveTap{nullptr};
std::atomic<void*> g_pReceiveTapContext{nullptr};
} // namespace

void SetResponseDecoder(ResponseDecoder decoder) {
    g_pfnDecoder.store(decoder);
}

ResponseDecoder GetResponseDecoder() {
    return g_pfnDecoder.load();
}

void SetReceiveTap(ReceiveTap tap, void* context) {
    // The context is in place before a tap that uses it, and a removed tap goes first.
    if (tap == nullptr)
        g_pfnReceiveTap.store(nullptr);
    g_pReceiveTapContext.store(context);
    if (tap != nullptr)
        g_pfnReceiveTap.store(tap);
}

// The tap is loaded once and called only when one is installed; its context is loaded after it,
// which the store order in SetReceiveTap prepares.
void TapReceived(const std::uint8_t* bytes, std::size_t count) {
    if (const ReceiveTap tap = g_pfnReceiveTap.load())
        tap(bytes, count, g_pReceiveTapContext.load());
}
