// Replacing the pager's firmware: begin the update, erase the application area, write it, erase
// the boot area, write the new boot image and have the pager swap it in.
#include "platform/MessageBox.h"
#include "upgrade/LinkProtocol.h"
#include "upgrade/MainDlg.h"
#include "upgrade/PagerCommands.h"
#include "upgrade/RunMessages.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kBootLines = 256;
constexpr int kLineBytes = 18;
constexpr std::size_t kBootTextOffset = 3; // the block number's high byte and its blank

// Sum of the 18 bytes of a table line ("HH HH dd dd ... ").
unsigned LineSum(const std::string& line) {
    // Byte i is read as two hex digits at characters 3*i and 3*i+1. Digits strtoul cannot parse
    // count as zero.
    unsigned sum = 0;
    for (int i = 0; i < kLineBytes; ++i)
        sum += static_cast<unsigned>(std::strtoul(line.substr(3 * i, 2).c_str(), nullptr, 16));
    return sum;
}

std::string HexByte(unsigned value) {
    char text[3];
    // Only the low byte is kept: a sum of 0x1A3 gives "A3".
    std::snprintf(text, sizeof text, "%02X", value & 0xFFu);
    return text;
}

} // namespace

void CMainDlg::BuildBlockFrame(int k) {
    const std::string& line = m_hexImage.m_pBlockTable[k];
    // The checksum is the sum of the line's 18 bytes plus a base for the command, cut to one byte.
    // The boot frame uses its own base.
    m_strBlockSum = HexByte(LineSum(line) + pagercmd::kWriteBlockSumBase);
    m_strBlockText = line;
}

void CMainDlg::BuildBootBlockFrame(int k) {
    const std::string& line = m_hexImage.m_pBlockTable[k];
    m_strBlockSum = HexByte(LineSum(line) + pagercmd::kWriteBootBlockSumBase);
    // The boot frame drops the line's first byte and its blank, but the sum still includes that
    // byte.
    m_strBlockText = line.substr(kBootTextOffset);
}

void CMainDlg::BeginFirmwareUpdate() {
    // The pager is about to lose its firmware: nothing goes further without a whole image.
    if (!HasUsableImage()) {
        // This is checked before the first command, so a bad image fails the run while the pager
        // still has its old firmware.
        Fail(runtext::kHexFileFault);
        return;
    }
    // The status is cleared so that a leftover answer from an earlier exchange cannot count as
    // this acknowledge.
    g_byStatus = STATUS_NONE;
    // Each step either calls the next one or ends the run. A refusal fails with the step's own
    // message, every timeout gets the same timeout error, and no answer or an abort ends quietly.
    switch (Exchange(pagercmd::kBeginUpdate, shape::kBeginUpdate, STATUS_ACK)) {
    case ExchangeResult::Ok:
        break;
    case ExchangeResult::Refused:
        Fail(runtext::kWriteError12);
        return;
    case ExchangeResult::TimedOut:
        Fail(runtext::kWriteError17);
        return;
    case ExchangeResult::NoAnswer:
    case ExchangeResult::Aborted:
        EndQuietly();
        return;
    }
    SetStatus(runtext::kStatusUpdating);
    ShowProgress(true);
    SetProgress(QStringLiteral("0%"), 0);
    EraseFirmware();
}

void CMainDlg::EraseFirmware() {
    SetProgress(QStringLiteral("2%"), 2);
    // From the first erase on, the run counts as writing the pager.
    m_bWritingPager = 1;
    switch (EraseCycles(pagercmd::kEraseFirmware, shape::kEraseFirmware)) {
    case ExchangeResult::Ok:
        WriteFirmwareBlocks();
        return;
    case ExchangeResult::TimedOut:
        Fail(runtext::kWriteError17);
        return;
    case ExchangeResult::Refused:
        FailWithStatus(runtext::kStatusEraseError, runtext::kWriteError13);
        return;
    case ExchangeResult::NoAnswer:
    case ExchangeResult::Aborted:
        EndQuietly();
        return;
    }
}

void CMainDlg::WriteFirmwareBlocks() {
    // The application pass runs from g_nFirstWriteBlock to the end of the table. HasUsableImage
    // has already made sure this range is not empty.
    switch (BlockPass(g_nFirstWriteBlock, m_hexImage.m_nBlockCount, false, shape::kApplicationPass)) {
    case ExchangeResult::Ok:
        EraseBoot();
        return;
    case ExchangeResult::TimedOut:
        Fail(runtext::kWriteError17);
        return;
    case ExchangeResult::Refused:
        Fail(runtext::kWriteError18);
        return;
    case ExchangeResult::NoAnswer:
    case ExchangeResult::Aborted:
        EndQuietly();
        return;
    }
}

void CMainDlg::EraseBoot() {
    switch (EraseCycles(pagercmd::kEraseBoot, shape::kEraseBoot)) {
    case ExchangeResult::Ok:
        WriteBootBlocks();
        return;
    case ExchangeResult::TimedOut:
        Fail(runtext::kWriteError17);
        return;
    case ExchangeResult::Refused:
        FailWithStatus(runtext::kStatusBootEraseError, runtext::kWriteError14);
        return;
    case ExchangeResult::NoAnswer:
    case ExchangeResult::Aborted:
        EndQuietly();
        return;
    }
}

void CMainDlg::WriteBootBlocks() {
    switch (BlockPass(0, kBootLines, true, shape::kBootPass)) {
    case ExchangeResult::Ok:
        SwapBoot();
        return;
    case ExchangeResult::TimedOut:
        Fail(runtext::kWriteError17);
        return;
    case ExchangeResult::Refused:
        Fail(runtext::kWriteError18);
        return;
    case ExchangeResult::NoAnswer:
    case ExchangeResult::Aborted:
        EndQuietly();
        return;
    }
}

void CMainDlg::SwapBoot() {
    g_byStatus = STATUS_NONE;
    // Progress moves to 96 after the boot pass, which ends at 94.
    SetProgress(QStringLiteral("96%"), 96);
    switch (Exchange(pagercmd::kSwapBoot, shape::kSwapBoot, STATUS_ACK)) {
    case ExchangeResult::Ok:
        EndFirmwareUpdate();
        return;
    case ExchangeResult::TimedOut:
        Fail(runtext::kWriteError17);
        return;
    case ExchangeResult::Refused:
        FailWithStatus(runtext::kStatusSwapError, runtext::kWriteError15);
        return;
    case ExchangeResult::NoAnswer:
    case ExchangeResult::Aborted:
        EndQuietly();
        return;
    }
}

bool CMainDlg::HasUsableImage() const {
    // The table must exist, hold at least 256 lines for the boot pass, and have at least one line
    // at or after the first write block.
    return m_strHexFault.empty() && m_hexImage.m_pBlockTable && m_hexImage.m_nBlockCount >= kBootLines &&
           g_nFirstWriteBlock < m_hexImage.m_nBlockCount;
}
