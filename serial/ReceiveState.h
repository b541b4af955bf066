#pragma once
// What one link's receive-watch thread shares with the link's response decoder and with the run
// waiting on the link: the bytes of the current read, the read and write positions in them, the
// decoder's state, the response event and the watch thread's run flag. Every open link has its
// own, so two channels in one process never see each other's bytes or stop each other's thread.
// The decoder itself belongs to the link protocol, which derives from this; the channel knows it
// only as DecodeResponseByte.
#include "platform/Event.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

inline constexpr std::size_t RX_BUFFER_SIZE = 740;

class CReceiveState {
public:
    CReceiveState(const CReceiveState&) = delete;
    CReceiveState& operator=(const CReceiveState&) = delete;

    // Consumes m_rxBuffer[m_nRxReadPos], advances m_nRxReadPos by one and moves m_byDecoderState.
    // Called on the watch thread only.
    virtual void DecodeResponseByte() = 0;

    // Written on the watch thread only (and reset between runs, while no watch thread runs).
    std::uint8_t m_rxBuffer[RX_BUFFER_SIZE] = {};
    int m_nRxWritePos = 0;
    int m_nRxReadPos = 0;
    std::uint8_t m_byDecoderState = 0; // 0: idle, between frames; the watch thread sets 0 at each burst

    // Set by the watch thread after each burst of received bytes; the run waits on it.
    platform::EventSlot m_hResponseEvent;

    // The watch thread loops while this is not 0.
    std::atomic<int> m_bCommRunning{0};

protected:
    CReceiveState() = default;
    // Never destroyed through this base: the owner holds the derived link itself.
    ~CReceiveState() = default;
};
