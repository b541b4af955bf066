// The codeplug part of a run: either the pager keeps its codeplug, or the run reads the pager's
// own bytes, builds the default codeplug of the pager's model around them and writes it.
#include "images/DefaultCodeplug.h"
#include "images/SamplesDir.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "run/HexText.h"
#include "run/PagerCommands.h"
#include "run/PagerLink.h"
#include "run/PagerVersion.h"
#include "run/RunMessages.h"
#include "run/UpgradeRun.h"

using platform::Clock;

namespace {

constexpr int kBlockSize = 64;
constexpr int kFirstReadBlock = 4;
constexpr int kLastReadBlock = 7;
// Blocks 4 to 7 of 64 bytes: 4 × 64 = 256 bytes, starting at address 256.
constexpr std::size_t kReadBytes = std::size_t{kLastReadBlock - kFirstReadBlock + 1} * kBlockSize;
// Each byte read is stored at its address and again this far above it in the pager copy.
constexpr int kMirrorOffset = 0x3B00;
constexpr int kFirstWriteBlock = 4;
// Writes cover blocks 4..27 and 240..245 and skip the blocks between.
constexpr int kLastLowWriteBlock = 27;
constexpr int kFirstHighWriteBlock = 240;
constexpr int kLastWriteBlock = 245;
// The last block written, 245, gives (245 - 4) × 100 / 241 = 100 percent.
constexpr int kProgressDivisor = 241;
constexpr std::uint32_t kBeforeSuccessMs = 200;

std::string BlockReadText(unsigned address) {
    // The read checksum is a base plus both address bytes; for address 0x0100 that is the base +
    // 0x01 + 0x00.
    const unsigned sum = pagercmd::kReadCodeplugBlockSumBase + (address >> 8) + (address & 0xFF);
    return std::string(pagercmd::kReadCodeplugBlock) + HexWordText(address) + pagercmd::kBlockLength +
           HexByteText(sum) + pagercmd::kFrameEnd;
}

std::string BlockWriteText(unsigned address, const std::uint8_t* data) {
    // The write checksum also adds every data byte of the block on top of the base and the address
    // bytes.
    unsigned sum = pagercmd::kWriteCodeplugBlockSumBase + (address >> 8) + (address & 0xFF);
    std::string text =
        std::string(pagercmd::kWriteCodeplugBlock) + HexWordText(address) + pagercmd::kBlockLength;
    for (int i = 0; i < kBlockSize; ++i) {
        text += HexByteText(data[i]);
        sum += data[i];
    }
    return text + HexByteText(sum) + pagercmd::kFrameEnd;
}

} // namespace

// Opens the codeplug for reading, fetches blocks 4 to 7 with repeats, closes it and goes on to
// LoadDefaultCodeplug; every failure ends the run through Fail or EndQuietly and returns.
void CUpgradeRun::ReadPagerCodeplug() {
    m_link.SetStatus(STATUS_NONE);
    Clock::Sleep(kCodeplugPauseMs);
    if (!Answered(Exchange(pagercmd::kOpenCodeplugRead, shape::kOpening, STATUS_ACK), runtext::kReadError5,
                  runtext::kReadError1))
        return;
    Clock::Sleep(kCodeplugPauseMs);

    // The repeats are counted over the whole read, and each one lets the pager settle longer.
    int repeats = 0;
    for (int k = kFirstReadBlock; k <= kLastReadBlock; ++k) {
        const unsigned address = static_cast<unsigned>(k * kBlockSize);
        const std::string text = BlockReadText(address);
        for (;;) {
            if (m_bAbort) {
                EndQuietly();
                return;
            }
            SendCommand(text);
            // The settle time grows with the repeats so far, so the third attempt over the whole
            // read waits kCodeplugReadSettleMs + 2 × kCodeplugReadSettleGrowthMs.
            Clock::Sleep(kCodeplugReadSettleMs +
                         kCodeplugReadSettleGrowthMs * static_cast<unsigned>(repeats));
            // A wait that ends without the response event is a time-out, unless it ended because
            // of an abort.
            if (m_link.ResponseEvent().Wait(kAnswerTimeoutMs) != platform::WAIT_OBJECT_0) {
                if (m_bAbort)
                    EndQuietly();
                else
                    Fail(runtext::kReadError5);
                return;
            }
            if (m_link.Status() == STATUS_DATA) {
                m_link.SetStatus(STATUS_NONE);
                for (int i = 0; i < kBlockSize; ++i) {
                    // The block's data starts at byte 4 of the answer.
                    m_abyPagerCodeplug[address + i] = m_link.Answer(4 + i);
                    m_abyPagerCodeplug[address + kMirrorOffset + i] = m_link.Answer(4 + i);
                }
                break;
            }
            // Because repeats is shared by all blocks, this limit is a budget for the four blocks
            // together, not one for each block.
            if (repeats == kCodeplugReadRepeats) {
                Fail(runtext::kReadError2);
                return;
            }
            ++repeats;
        }
    }
    Clock::Sleep(kCodeplugPauseMs);

    if (!Answered(Exchange(pagercmd::kCloseCodeplug, shape::kClosing, STATUS_ACK), runtext::kReadError5,
                  runtext::kReadError3))
        return;
    LoadDefaultCodeplug();
}

void CUpgradeRun::LoadDefaultCodeplug() {
    m_link.SetStatus(STATUS_NONE);
    // The model code comes from the bytes just read, and it picks the default codeplug file that
    // m_abyCodeplug is built from.
    m_strModelCode = images::ModelCodeOf(m_abyPagerCodeplug);
    if (m_pObserver)
        m_pObserver->OnPagerCodeplug(
            std::span(m_abyPagerCodeplug).subspan(std::size_t{kFirstReadBlock} * kBlockSize, kReadBytes),
            m_strModelCode);

    const images::CodeplugFileResult result = images::LoadDefaultCodeplugFile(
        images::SamplesDir(), m_strModelCode,
        std::span<const std::uint8_t, images::kCodeplugSize>(m_abyPagerCodeplug),
        std::span<std::uint8_t, images::kCodeplugSize>(m_abyCodeplug));
    // On failure the run ends here, so no writing step is reached.
    if (result != images::CodeplugFileResult::Ok) {
        // The box comes before the port closes; nothing of the pager's codeplug was written.
        Message(std::string(images::CodeplugFileMessage(result)), runtext::kCaption, platform::MB_ICONERROR);
        ClosePort();
        EndUpgradeRun();
        return;
    }
    ShowProgress(false);
    SetProgress("0%", 0);
    CheckCodeplugVersion();
}

void CUpgradeRun::CheckCodeplugVersion() {
    m_link.SetStatus(STATUS_NONE);
    std::uint8_t version[5] = {};
    switch (Exchange(pagercmd::kReadCpVersion, shape::kOpening, STATUS_DATA)) {
    case ExchangeResult::Ok:
        // The five version bytes start at byte 2 of the answer.
        for (int i = 0; i < 5; ++i)
            version[i] = m_link.Answer(2 + i);
        if (m_pObserver)
            m_pObserver->OnCodeplugVersion(std::to_array(version));
        break;
    case ExchangeResult::Refused:
        Fail(runtext::kReadError8);
        return;
    case ExchangeResult::TimedOut:
        SetStatus(runtext::kStatusTimeOut);
        Message(runtext::kReadError5, runtext::kCaption, platform::MB_ICONERROR);
        ClosePort();
        EndUpgradeRun();
        return;
    case ExchangeResult::NoAnswer:
    case ExchangeResult::Aborted:
        EndQuietly();
        return;
    }

    bool acceptable = true;
    // Only when the first bytes match are the others compared; then the first differing byte
    // decides. For a kit version 1.2.5… against a pager version 1.2.4…, 5 > 4 at index 2, so the
    // codeplug is written; fully equal versions are written too.
    if (version[0] == kKitCpVersion[0]) {
        for (int i = 1; i < 5; ++i) {
            if (version[i] != kKitCpVersion[i]) {
                acceptable = kKitCpVersion[i] > version[i];
                break;
            }
        }
    }
    if (acceptable) {
        WriteCodeplug();
        return;
    }
    // A pager with a newer codeplug gets it opened and finished without writing; true means the
    // run has already ended inside that call.
    if (CloseCodeplugUnchanged())
        return;
    ClosePort();
    Message(std::string(runtext::kCpNewerWarning) + m_strCpVersion + runtext::kWarningEnd, runtext::kCaption,
            platform::MB_ICONEXCLAMATION);
    EndUpgradeRun();
}

void CUpgradeRun::WriteCodeplug() {
    m_link.SetStatus(STATUS_NONE);
    ShowProgress(true);
    SetStatus(runtext::kStatusWritingCodeplug);
    if (!Answered(Exchange(pagercmd::kOpenCodeplugWrite, shape::kOpening, STATUS_ACK), runtext::kWriteError5,
                  runtext::kWriteError1))
        return;
    Clock::Sleep(kCodeplugPauseMs);

    for (int k = kFirstWriteBlock; k <= kLastWriteBlock; ++k) {
        // After block 27 the loop jumps to 240, so 24 + 6 = 30 blocks are written.
        if (k > kLastLowWriteBlock && k < kFirstHighWriteBlock)
            k = kFirstHighWriteBlock;
        const unsigned address = static_cast<unsigned>(k * kBlockSize);
        const std::string text = BlockWriteText(address, m_abyCodeplug + address);
        // Unlike the read, repeats start again from zero for each block.
        for (int repeats = 0;; ++repeats) {
            if (m_bAbort) {
                EndQuietly();
                return;
            }
            SendCommand(text);
            Clock::Sleep(kCodeplugWriteSettleMs);
            if (m_link.ResponseEvent().Wait(kAnswerTimeoutMs) != platform::WAIT_OBJECT_0) {
                if (m_bAbort)
                    EndQuietly();
                else
                    Fail(runtext::kWriteError5, runtext::kPpsCaption);
                return;
            }
            if (m_link.Status() == STATUS_ACK) {
                m_link.SetStatus(STATUS_NONE);
                // Block 27 shows (27 - 4) × 100 / 241 = 9 percent.
                SetProgressPercent((k - kFirstWriteBlock) * 100 / kProgressDivisor);
                break;
            }
            if (repeats == kCodeplugWriteRepeats) {
                Fail(runtext::kWriteError2);
                return;
            }
        }
    }
    Clock::Sleep(kCodeplugPauseMs);

    if (!Answered(Exchange(pagercmd::kCloseCodeplug, shape::kClosing, STATUS_ACK), runtext::kWriteError5,
                  runtext::kWriteError3))
        return;
    if (m_pObserver)
        m_pObserver->OnCodeplugWritten();
    SetStatus(runtext::kStatusCodeplugDone);
    SetProgress("100%", 100);
    FinishCodeplug();
}

// The finish command must be acknowledged before the port closes and the run counts as succeeded.
void CUpgradeRun::FinishCodeplug() {
    m_link.SetStatus(STATUS_NONE);
    if (!Answered(Exchange(pagercmd::kFinish, shape::kClosing, STATUS_ACK), runtext::kWriteError5,
                  runtext::kWriteError4))
        return;
    ClosePort();
    // The result is set before the pause and the success box, so it is already in place while the
    // box is shown.
    m_runResult = RunResult::Succeeded;
    Clock::Sleep(kBeforeSuccessMs);
    Message(runtext::kSuccess, runtext::kNoteCaption, platform::MB_ICONINFORMATION);
    EndUpgradeRun();
}

// Returns true when the run was ended here. False lets the caller close the port and warn, also
// after a refused or timed-out open, where m_bCloseFailed is set and an error box has been shown.
bool CUpgradeRun::CloseCodeplugUnchanged() {
    m_link.SetStatus(STATUS_NONE);
    switch (Exchange(pagercmd::kOpenCodeplugWrite, shape::kOpening, STATUS_ACK)) {
    case ExchangeResult::Ok:
        break;
    case ExchangeResult::Refused:
        m_bCloseFailed = true;
        ClosePort();
        Message(runtext::kWriteError1, runtext::kCaption, platform::MB_ICONERROR);
        return false;
    case ExchangeResult::TimedOut:
        m_bCloseFailed = true;
        ClosePort();
        Message(runtext::kWriteError5, runtext::kCaption, platform::MB_ICONERROR);
        return false;
    case ExchangeResult::NoAnswer:
    case ExchangeResult::Aborted:
        EndQuietly();
        return true;
    }
    Clock::Sleep(kCodeplugPauseMs);
    switch (Exchange(pagercmd::kFinish, shape::kClosing, STATUS_ACK)) {
    case ExchangeResult::Ok:
        return false;
    case ExchangeResult::Refused:
        Fail(runtext::kWriteError4);
        return true;
    case ExchangeResult::TimedOut:
        Fail(runtext::kWriteError5);
        return true;
    case ExchangeResult::NoAnswer:
    case ExchangeResult::Aborted:
        EndQuietly();
        return true;
    }
    // Reached only for a result outside the listed cases; it is treated like a finished close.
    return false;
}
