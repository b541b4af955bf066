#pragma once
// One open link to a pager as the run's steps use it: the decoder of the pager's response frames,
// fed one byte at a time on the link's receive-watch thread, and what it publishes: the status of
// the last complete response and, for data answers, the body. The run reads them after the
// response event. Each run owns its link and hands it to its channel.
#include "serial/ReceiveState.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

// Outcome of the last complete response. The decoder never sets STATUS_NONE: the run does, once it
// has consumed a status.
inline constexpr std::uint8_t STATUS_NONE = 0x00;
inline constexpr std::uint8_t STATUS_DATA = 0xFF;
inline constexpr std::uint8_t STATUS_ACK = 0xAC;

inline constexpr std::size_t FRAME_SIZE = 256;
inline constexpr std::size_t ANSWER_SIZE = 84;
// Longest body an answer may announce: the answer area holds it with its four bytes of address,
// length or checksum and end. Longer announcements drop the frame.
inline constexpr std::size_t MAX_ANSWER_DATA = ANSWER_SIZE - 4;

class CPagerLink final : public CReceiveState {
public:
    CPagerLink() = default;

    // Consumes m_rxBuffer[m_nRxReadPos], advances m_nRxReadPos by one and moves the state machine.
    void DecodeResponseByte() override;
    // Back to the start: no frame, all counts and the receive positions 0, STATUS_NONE, answer
    // zeroed. Only while no watch thread runs.
    void ResetDecoderState();
    // Puts a new auto-reset, non-signalled response event in place (the one it replaces is closed
    // and released, so a wait still on it fails).
    void CreateResponseEvent();

    std::uint8_t Status() const { return m_byStatus.load(); }
    void SetStatus(std::uint8_t status) { m_byStatus.store(status); }
    // The status, leaving STATUS_NONE in its place.
    std::uint8_t TakeStatus() { return m_byStatus.exchange(STATUS_NONE); }
    // Body of the last complete data answer. Block data answer (code 0x03): address (2), length
    // (2), data from byte 4. Other data answers: length (2), data from byte 2, checksum, end byte.
    std::uint8_t Answer(std::size_t i) const { return m_abyAnswer[i].load(std::memory_order_relaxed); }
    platform::EventSlot& ResponseEvent() { return m_hResponseEvent; }

    // The frame being decoded; what the decoder's checks look at (watch thread only).
    std::uint8_t FrameLength() const { return m_byFrameLen; }
    std::uint8_t DataLength() const { return m_byDataLen; }

private:
    // The decoder's tests fill the answer area, to see which bytes the decoder leaves alone.
    friend struct PagerLinkProbe;

    void Store(std::uint8_t b);
    void Restart();
    void Publish();

    std::uint8_t m_abyFrame[FRAME_SIZE] = {}; // start byte at index 0
    std::uint8_t m_byFrameLen = 0;
    std::uint8_t m_byDataLen = 0;
    std::uint8_t m_byDataCount = 0;
    std::atomic<std::uint8_t> m_abyAnswer[ANSWER_SIZE] = {};
    std::atomic<std::uint8_t> m_byStatus{STATUS_NONE};
};
