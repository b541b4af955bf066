#include "run/Exchange.h"

#include "platform/Clock.h"
#include "platform/Event.h"
#include "run/PagerCommands.h"
#include "run/PagerLink.h"
#include "run/UpgradeRun.h"

using platform::Clock;

ExchangeResult CUpgradeRun::Exchange(std::string_view command, const ExchangeShape& shape,
                                     std::uint8_t expected) {
    for (int attempt = 1; attempt <= shape.tries; ++attempt) {
        if (m_bAbort)
            return ExchangeResult::Aborted;
        SendCommand(command);
        Clock::Sleep(shape.settleMs);
        const std::uint32_t wait = m_link.ResponseEvent().Wait(kAnswerTimeoutMs);
        if (m_bAbort)
            return ExchangeResult::Aborted;
        // A cradle that went away fails the wait at once: no later try can be answered either.
        const bool failed = wait != platform::WAIT_OBJECT_0;
        if (wait == platform::WAIT_TIMEOUT || (failed && (shape.failedWaitIsTimeout || m_serial.LinkGone())))
            return ExchangeResult::TimedOut;
        if (wait != platform::WAIT_OBJECT_0)
            continue;
        if (m_link.Status() == expected) {
            m_link.SetStatus(STATUS_NONE);
            return ExchangeResult::Ok;
        }
        if (attempt == shape.tries) {
            if (shape.pauseBeforeGivingUp)
                Clock::Sleep(shape.pauseMs);
            return ExchangeResult::Refused;
        }
        Clock::Sleep(attempt == shape.longPauseAfterTry ? shape.longPauseMs : shape.pauseMs);
    }
    return ExchangeResult::NoAnswer;
}

ExchangeResult CUpgradeRun::EraseCycles(std::string_view command, const EraseShape& shape) {
    // The pager acknowledges once its flash is erased. The bound counts the time of all cycles
    // since the erase began or the last cycle that waited it out.
    const std::uint64_t boundMs = static_cast<std::uint64_t>(shape.tickBound) * kTickPeriodMs;
    std::uint64_t windowStart = Clock::NowMs();
    bool lastCycleAcknowledged = false;
    for (int cycle = 0; cycle < kEraseCycles; ++cycle) {
        if (m_bAbort)
            return ExchangeResult::Aborted;
        SendCommand(command);
        Clock::Sleep(shape.settleMs);
        if (m_link.ResponseEvent().Wait(kAnswerTimeoutMs) != platform::WAIT_OBJECT_0)
            return m_bAbort ? ExchangeResult::Aborted : ExchangeResult::TimedOut;
        Clock::Sleep(kEraseSettleAfterAnswerMs);
        if (shape.showProgress)
            SetProgress("4%", 4);
        // Every burst the pager sends sets the response event; the acknowledge is one of them.
        for (;;) {
            if (m_link.Status() == STATUS_ACK) {
                m_link.SetStatus(STATUS_NONE);
                lastCycleAcknowledged = true;
                break;
            }
            const std::uint64_t now = Clock::NowMs();
            if (m_bAbort || now >= windowStart + boundMs) {
                windowStart = now;
                lastCycleAcknowledged = false;
                break;
            }
            const auto left = static_cast<std::uint32_t>(windowStart + boundMs - now);
            if (m_link.ResponseEvent().Wait(left) == platform::WAIT_FAILED && !m_bAbort) {
                // The event is closed only by a stop or a lost cradle: no acknowledge can come.
                if (m_link.Status() == STATUS_ACK)
                    continue;
                return ExchangeResult::TimedOut;
            }
        }
    }
    if (m_bAbort)
        return ExchangeResult::Aborted;
    return lastCycleAcknowledged ? ExchangeResult::Ok : ExchangeResult::Refused;
}

ExchangeResult CUpgradeRun::BlockPass(int first, int end, bool boot, const BlockPassShape& shape) {
    int exhausted = 0;
    bool acknowledged = false;
    for (int k = first; k < end; ++k) {
        m_strBlockText.clear();
        if (boot)
            BuildBootBlockFrame(k);
        else
            BuildBlockFrame(k);
        const std::string frame = std::string(boot ? pagercmd::kWriteBootBlock : pagercmd::kWriteBlock) +
                                  m_strBlockText + m_strBlockSum + pagercmd::kFrameEnd;
        for (int attempt = 1;; ++attempt) {
            if (m_bAbort)
                return ExchangeResult::Aborted;
            SendCommand(frame);
            Clock::Sleep(shape.settleMs);
            if (m_link.ResponseEvent().Wait(kAnswerTimeoutMs) != platform::WAIT_OBJECT_0)
                return m_bAbort ? ExchangeResult::Aborted : ExchangeResult::TimedOut;
            if (m_link.Status() == STATUS_ACK) {
                m_link.SetStatus(STATUS_NONE);
                acknowledged = true;
                break;
            }
            Clock::Sleep(shape.pauseMs);
            acknowledged = false;
            if (attempt == kTriesPerLine) {
                if (++exhausted == kExhaustedLinesBound)
                    return ExchangeResult::Refused;
                attempt = 0; // the same line again, with five new tries
            }
        }
        // Progress: the application pass runs from 6 to 81, the boot pass from 84 to 94.
        int percent;
        if (boot) {
            percent = 84 + ((100 * k) / 255) / 10;
        } else {
            const int span = end - first - 1;
            percent = span > 0 ? 6 + (75 * (k - first)) / span : 81;
        }
        SetProgressPercent(percent);
    }
    return acknowledged ? ExchangeResult::Ok : ExchangeResult::NoAnswer;
}
