#pragma once
// Counts the bytes of the current receive burst in a fixed ring that is filled during the burst and
// cleared when it ends; nothing takes bytes out of it. It holds at most one slot fewer than it has.
#include <cstdint>

class CReceiveRing {
public:
    static constexpr std::int32_t SIZE = 10600;

    CReceiveRing() { Clear(); }

    std::int32_t GetCount() const { return (m_nWritePos - m_nReadPos + SIZE) % SIZE; }
    // 0 when the ring is full (SIZE - 1 bytes), 1 when the byte was stored.
    int Push(std::uint8_t byte);
    void Clear();
    // The burst's bytes in arrival order (GetCount of them): a burst starts on a cleared ring and
    // never wraps it, so they lie from the first slot on.
    const std::uint8_t* Data() const { return m_abySlots; }

private:
    std::uint8_t m_abySlots[SIZE];
    std::int32_t m_nWritePos;
    std::int32_t m_nReadPos;
};
