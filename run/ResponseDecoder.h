#pragma once
// The decoder of the pager's response frames, fed one byte at a time on the receive-watch thread.
// It publishes what it recognised in g_byStatus and, for data answers, the body in g_abyAnswer;
// the run reads them after the response event.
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

// The frame being decoded (start byte at index 0); watch thread only.
extern std::uint8_t g_abyFrame[FRAME_SIZE];
extern std::uint8_t g_byFrameLen;
extern std::uint8_t g_byDataLen;
extern std::uint8_t g_byDataCount;

// Body of the last complete data answer. Block data answer (code 0x03): address (2), length (2),
// data from byte 4. Other data answers: length (2), data from byte 2, checksum, end byte.
extern std::atomic<std::uint8_t> g_abyAnswer[ANSWER_SIZE];
extern std::atomic<std::uint8_t> g_byStatus;

// Consumes g_rxBuffer[g_nRxReadPos], advances g_nRxReadPos by one and moves the state machine.
void DecodeResponseByte();
// Makes DecodeResponseByte the decoder the receive-watch thread calls.
void InstallResponseDecoder();
// Back to the start: no frame, all counts and the receive positions 0, STATUS_NONE, answer zeroed.
// Only while no watch thread runs.
void ResetDecoderState();
