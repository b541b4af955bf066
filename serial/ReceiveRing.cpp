/*
 * Stores burst bytes and resets the ring; Clear also zeroes every slot.
 */
#include "serial/ReceiveRing.h"

#include <algorithm>
#include <iterator>

int CReceiveRing::Push(std::uint8_t byte) {
    // One slot always stays empty so a full ring differs from an empty one: at most 10599 bytes.
    if (GetCount() == SIZE - 1)
        return 0;
    m_abySlots[m_nWritePos] = byte;
    m_nWritePos = (m_nWritePos + 1) % SIZE;
    return 1;
}

void CReceiveRing::Clear() {
    m_nWritePos = 0;
    m_nReadPos = 0;
    std::fill(std::begin(m_abySlots), std::end(m_abySlots), std::uint8_t{0});
}
