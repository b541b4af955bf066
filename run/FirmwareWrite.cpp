// Replacing the pager's firmware: begin the update, erase the application area, write it, erase
// the boot area, write the new boot image and have the pager swap it in.
#include "images/HexDigits.h"
#include "platform/MessageBox.h"
#include "run/HexText.h"
#include "run/PagerCommands.h"
#include "run/PagerLink.h"
#include "run/RunMessages.h"
#include "run/UpgradeRun.h"

#include <string_view>

namespace {

constexpr int kBootLines = 256;
constexpr int kLineBytes = 18;
constexpr std::size_t kBootTextOffset = 3; // the block number's high byte and its blank

// Sum of the 18 bytes of a table line ("HH HH dd dd ... ").
unsigned LineSum(const std::string& line) {
    unsigned sum = 0;
    for (int i = 0; i < kLineBytes; ++i)
        sum += images::HexDigitsValue(std::string_view(line).substr(3 * static_cast<std::size_t>(i), 2));
    return sum;
}

} // namespace

void CUpgradeRun::BuildBlockFrame(int k) {
    const std::string& line = m_hexImage.m_pBlockTable[k];
    m_strBlockSum = HexByteText(LineSum(line) + pagercmd::kWriteBlockSumBase);
    m_strBlockText = line;
}

void CUpgradeRun::BuildBootBlockFrame(int k) {
    const std::string& line = m_hexImage.m_pBlockTable[k];
    m_strBlockSum = HexByteText(LineSum(line) + pagercmd::kWriteBootBlockSumBase);
    m_strBlockText = line.substr(kBootTextOffset);
}

void CUpgradeRun::BeginFirmwareUpdate() {
    // The pager is about to lose its firmware: nothing goes further without a whole image.
    if (!HasUsableImage()) {
        Fail(runtext::kHexFileFault);
        return;
    }
    m_link.SetStatus(STATUS_NONE);
    if (!Answered(Exchange(pagercmd::kBeginUpdate, shape::kBeginUpdate, STATUS_ACK), runtext::kWriteError17,
                  runtext::kWriteError12))
        return;
    SetStatus(runtext::kStatusUpdating);
    ShowProgress(true);
    SetProgress("0%", 0);
    EraseFirmware();
}

void CUpgradeRun::EraseFirmware() {
    SetProgress("2%", 2);
    m_bWritingPager = 1;
    if (Answered(EraseCycles(pagercmd::kEraseFirmware, shape::kEraseFirmware), runtext::kWriteError17,
                 runtext::kWriteError13, runtext::kStatusEraseError))
        WriteFirmwareBlocks();
}

void CUpgradeRun::WriteFirmwareBlocks() {
    if (Answered(BlockPass(m_hexImage.m_nFirstWriteBlock, m_hexImage.m_nBlockCount, false,
                           shape::kApplicationPass),
                 runtext::kWriteError17, runtext::kWriteError18))
        EraseBoot();
}

void CUpgradeRun::EraseBoot() {
    if (Answered(EraseCycles(pagercmd::kEraseBoot, shape::kEraseBoot), runtext::kWriteError17,
                 runtext::kWriteError14, runtext::kStatusBootEraseError))
        WriteBootBlocks();
}

void CUpgradeRun::WriteBootBlocks() {
    if (Answered(BlockPass(0, kBootLines, true, shape::kBootPass), runtext::kWriteError17,
                 runtext::kWriteError18))
        SwapBoot();
}

void CUpgradeRun::SwapBoot() {
    m_link.SetStatus(STATUS_NONE);
    SetProgress("96%", 96);
    if (Answered(Exchange(pagercmd::kSwapBoot, shape::kSwapBoot, STATUS_ACK), runtext::kWriteError17,
                 runtext::kWriteError15, runtext::kStatusSwapError))
        EndFirmwareUpdate();
}

bool CUpgradeRun::HasUsableImage() const {
    return m_strHexFault.empty() && m_hexImage.m_pBlockTable && m_hexImage.m_nBlockCount >= kBootLines &&
           m_hexImage.m_nFirstWriteBlock < m_hexImage.m_nBlockCount;
}
