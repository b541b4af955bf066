#pragma once
// The shapes of the run's exchanges with the pager: how often a command is tried, how long the
// run lets the pager settle before it waits for the answer, and how it pauses between tries.
#include <cstdint>

// Every wait for an answer is bounded by this many milliseconds.
inline constexpr std::uint32_t kAnswerTimeoutMs = 2000;

enum class ExchangeResult {
    Ok,       // the expected answer came
    Refused,  // every try was answered, but never as expected
    TimedOut, // a wait ended without an answer
    NoAnswer, // every wait failed (no time-out, no answer): the run stops without a message
    Aborted,  // the program is closing
};

struct ExchangeShape {
    int tries;
    std::uint32_t settleMs; // after sending, before waiting
    std::uint32_t pauseMs;  // after a try answered otherwise than expected
    int longPauseAfterTry;  // this try pauses longPauseMs instead (0: none)
    std::uint32_t longPauseMs;
    bool pauseBeforeGivingUp; // the last failed try pauses too before the run gives up
    bool failedWaitIsTimeout; // a failed wait counts as a time-out instead of a try
};

namespace shape {
// Five tries: the firmware version read, begin and end of the update, the codeplug closings.
inline constexpr ExchangeShape kReadFwVersion{.tries = 5,
                                              .settleMs = 20,
                                              .pauseMs = 10,
                                              .longPauseAfterTry = 0,
                                              .longPauseMs = 0,
                                              .pauseBeforeGivingUp = true,
                                              .failedWaitIsTimeout = false};
inline constexpr ExchangeShape kBeginUpdate{.tries = 5,
                                            .settleMs = 20,
                                            .pauseMs = 5,
                                            .longPauseAfterTry = 0,
                                            .longPauseMs = 0,
                                            .pauseBeforeGivingUp = true,
                                            .failedWaitIsTimeout = false};
inline constexpr ExchangeShape kEndUpdate{.tries = 5,
                                          .settleMs = 5,
                                          .pauseMs = 5,
                                          .longPauseAfterTry = 0,
                                          .longPauseMs = 0,
                                          .pauseBeforeGivingUp = true,
                                          .failedWaitIsTimeout = true};
inline constexpr ExchangeShape kClosing{.tries = 5,
                                        .settleMs = 20,
                                        .pauseMs = 20,
                                        .longPauseAfterTry = 0,
                                        .longPauseMs = 0,
                                        .pauseBeforeGivingUp = true,
                                        .failedWaitIsTimeout = true};
// Ten tries, with a long pause halfway: the codeplug openings and the codeplug version read.
inline constexpr ExchangeShape kOpening{.tries = 10,
                                        .settleMs = 20,
                                        .pauseMs = 20,
                                        .longPauseAfterTry = 5,
                                        .longPauseMs = 1000,
                                        .pauseBeforeGivingUp = false,
                                        .failedWaitIsTimeout = false};
// A single try: the boot swap, which needs long to settle.
inline constexpr ExchangeShape kSwapBoot{.tries = 1,
                                         .settleMs = 800,
                                         .pauseMs = 0,
                                         .longPauseAfterTry = 0,
                                         .longPauseMs = 0,
                                         .pauseBeforeGivingUp = false,
                                         .failedWaitIsTimeout = true};
} // namespace shape

// The erase commands are sent in every one of five cycles; after each, the run waits for the
// pager's acknowledge until the step's bound of 100 ms ticks has passed.
struct EraseShape {
    std::uint32_t settleMs;
    int tickBound;
    bool showProgress;
};
inline constexpr int kEraseCycles = 5;
inline constexpr std::uint32_t kEraseSettleAfterAnswerMs = 1000;
inline constexpr int kTickPeriodMs = 100;
namespace shape {
inline constexpr EraseShape kEraseFirmware{.settleMs = 50, .tickBound = 150, .showProgress = true};
inline constexpr EraseShape kEraseBoot{.settleMs = 20, .tickBound = 50, .showProgress = false};
} // namespace shape

// Block passes: five tries a line; the fifth line in one pass that uses up its tries ends it.
struct BlockPassShape {
    std::uint32_t settleMs;
    std::uint32_t pauseMs;
};
inline constexpr int kTriesPerLine = 5;
inline constexpr int kExhaustedLinesBound = 5;
namespace shape {
inline constexpr BlockPassShape kApplicationPass{.settleMs = 20, .pauseMs = 15};
inline constexpr BlockPassShape kBootPass{.settleMs = 20, .pauseMs = 20};
} // namespace shape

// Codeplug block transfers.
inline constexpr std::uint32_t kCodeplugReadSettleMs = 100;
inline constexpr std::uint32_t kCodeplugReadSettleGrowthMs = 20;
inline constexpr int kCodeplugReadRepeats = 5; // repeated sends allowed in the whole read
inline constexpr std::uint32_t kCodeplugWriteSettleMs = 80;
inline constexpr int kCodeplugWriteRepeats = 10; // repeated sends allowed per block
inline constexpr std::uint32_t kCodeplugPauseMs = 100;
