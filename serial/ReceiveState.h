#pragma once
// What the receive-watch thread shares with the response decoder and with the waiting run: the
// bytes of the current read, the read and write positions in them, the decoder's state, the
// response event and the watch thread's run flag. The decoder itself belongs to the link protocol,
// which installs it here; the channel knows it only as a function to call for each byte.
#include "platform/Event.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

inline constexpr std::size_t RX_BUFFER_SIZE = 740;

// Written on the watch thread only (and reset between runs, while no watch thread runs).
extern std::uint8_t g_rxBuffer[RX_BUFFER_SIZE];
extern int g_nRxWritePos;
extern int g_nRxReadPos;
extern std::uint8_t g_byDecoderState; // 0: idle, between frames; the watch thread sets 0 at each burst

// Set by the watch thread after each burst of received bytes; the run waits on it.
extern platform::EventSlot g_hResponseEvent;

// The watch thread loops while this is not 0.
extern std::atomic<int> g_bCommRunning;

// Consumes g_rxBuffer[g_nRxReadPos] and advances g_nRxReadPos by one.
using ResponseDecoder = void (*)();
void SetResponseDecoder(ResponseDecoder decoder);
ResponseDecoder GetResponseDecoder();

// Sees every burst the watch thread decoded, after the response event was set (the headless
// runner's log records the answers with it). Called on the watch thread, so it must not block
// for long. Install
// or remove it while no channel is open: the tap and its context are two separate values.
using ReceiveTap = void (*)(const std::uint8_t* bytes, std::size_t count, void* context);
void SetReceiveTap(ReceiveTap tap, void* context);
// Hands a burst of received bytes to the installed tap, if any (watch thread).
void TapReceived(const std::uint8_t* bytes, std::size_t count);
