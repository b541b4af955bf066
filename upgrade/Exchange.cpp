/*
 * Provides the three exchange loops that the firmware steps build on. Exchange sends one command
 * and retries until the expected status comes back. EraseCycles repeats an erase command and polls
 * for the acknowledge under a tick bound. BlockPass writes table lines one framed command at a
 * time. Each loop waits on g_hResponseEvent for an answer, reads it from g_byStatus and resets
 * that to STATUS_NONE once it is used. Each checks m_bAbort before sending and after waiting, so
 * that a stop request ends it as Aborted.
 */
#include "upgrade/Exchange.h"

#include "platform/Clock.h"
#include "platform/Event.h"
#include "serial/ReceiveState.h"
#include "upgrade/LinkProtocol.h"
#include "upgrade/MainDlg.h"
#include "upgrade/PagerCommands.h"

using platform::Clock;

ExchangeResult CMainDlg::Exchange(std::string_view command, const ExchangeShape& shape,
                                  std::uint8_t expected) {
    for (int attempt = 1; attempt <= shape.tries; ++attempt) {
        if (m_bAbort)
            return ExchangeResult::Aborted;
        SendCommand(command);
        Clock::Sleep(shape.settleMs);
        const std::uint32_t wait = g_hResponseEvent.Wait(kAnswerTimeoutMs);
        if (m_bAbort)
            return ExchangeResult::Aborted;
        // A cradle that went away fails the wait at once: no later try can be answered either.
        const bool failed = wait != platform::WAIT_OBJECT_0;
        // A timeout always ends the exchange. Any other failed wait ends it only when the shape
        // says so or the link is gone.
        if (wait == platform::WAIT_TIMEOUT || (failed && (shape.failedWaitIsTimeout || m_serial.LinkGone())))
            return ExchangeResult::TimedOut;
        // A failed wait that is not treated as a timeout goes straight to the next try, with no
        // pause.
        if (wait != platform::WAIT_OBJECT_0)
            continue;
        if (g_byStatus == expected) {
            g_byStatus = STATUS_NONE;
            return ExchangeResult::Ok;
        }
        if (attempt == shape.tries) {
            if (shape.pauseBeforeGivingUp)
                Clock::Sleep(shape.pauseMs);
            return ExchangeResult::Refused;
        }
        // The normal pause follows each wrong answer, except after try number longPauseAfterTry,
        // which gets the long pause.
        Clock::Sleep(attempt == shape.longPauseAfterTry ? shape.longPauseMs : shape.pauseMs);
    }
    // This is reached only when tries is zero or every try ended in a failed wait that was counted
    // as neither a timeout nor an answer.
    return ExchangeResult::NoAnswer;
}

ExchangeResult CMainDlg::EraseCycles(std::string_view command, const EraseShape& shape) {
    // The tick timer runs across all cycles. m_nTimerTicks is reset only when a cycle gives up, so
    // the bound measures the time since the last failed cycle.
    StartTickTimer();
    bool lastCycleAcknowledged = false;
    ExchangeResult result = ExchangeResult::Ok;
    // The loop runs kEraseCycles times while no error occurs, even after an acknowledge. Only the
    // last cycle's acknowledge decides between Ok and Refused.
    for (int cycle = 0; cycle < kEraseCycles && result == ExchangeResult::Ok; ++cycle) {
        if (m_bAbort) {
            result = ExchangeResult::Aborted;
            break;
        }
        SendCommand(command);
        Clock::Sleep(shape.settleMs);
        if (g_hResponseEvent.Wait(kAnswerTimeoutMs) != platform::WAIT_OBJECT_0) {
            result = m_bAbort ? ExchangeResult::Aborted : ExchangeResult::TimedOut;
            break;
        }
        Clock::Sleep(kEraseSettleAfterAnswerMs);
        if (shape.showProgress)
            SetProgress(QStringLiteral("4%"), 4);
        // The pager acknowledges once its flash is erased; the tick bound counts the time of all
        // cycles since the last failed one.
        for (;;) {
            if (g_byStatus == STATUS_ACK) {
                g_byStatus = STATUS_NONE;
                lastCycleAcknowledged = true;
                break;
            }
            if (m_serial.LinkGone()) {
                result = ExchangeResult::TimedOut; // no acknowledge can come any more
                break;
            }
            // Giving up on a cycle is not an error, because the next cycle sends the command
            // again.
            if (m_nTimerTicks > shape.tickBound || m_bAbort) {
                m_nTimerTicks = 0;
                lastCycleAcknowledged = false;
                break;
            }
            Clock::Sleep(kErasePollMs);
        }
    }
    StopTickTimer();
    if (result != ExchangeResult::Ok)
        return result;
    // This catches an abort seen while polling in the last cycle.
    if (m_bAbort)
        return ExchangeResult::Aborted;
    return lastCycleAcknowledged ? ExchangeResult::Ok : ExchangeResult::Refused;
}

ExchangeResult CMainDlg::BlockPass(int first, int end, bool boot, const BlockPassShape& shape) {
    // exhausted counts rounds of kTriesPerLine failed tries across the whole pass, not per line.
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
            if (g_hResponseEvent.Wait(kAnswerTimeoutMs) != platform::WAIT_OBJECT_0)
                return m_bAbort ? ExchangeResult::Aborted : ExchangeResult::TimedOut;
            if (g_byStatus == STATUS_ACK) {
                g_byStatus = STATUS_NONE;
                acknowledged = true;
                break;
            }
            Clock::Sleep(shape.pauseMs);
            acknowledged = false;
            if (attempt == kTriesPerLine) {
                if (++exhausted == kExhaustedLinesBound)
                    return ExchangeResult::Refused;
                // The loop's increment makes attempt 1 again, so the same frame gets another full
                // round of tries.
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
    // An empty range leaves acknowledged false and returns NoAnswer.
    return acknowledged ? ExchangeResult::Ok : ExchangeResult::NoAnswer;
}
