// Loading the kit's firmware file into the block table, on the GUI thread before the run starts.
// A file that cannot be used stops the run here, before the pager is touched.
#include "images/FirmwareFile.h"
#include "platform/MessageBox.h"
#include "upgrade/MainDlg.h"
#include "upgrade/RunMessages.h"

namespace {
constexpr const char* kUnreadableFile = "the file is missing, empty or cannot be read";
}

void CMainDlg::LoadDefaultFirmware() {
    m_hexImage.InitImage();
    m_strHexPath = images::FirmwareFilePath().string();
    images::SFirmwareText firmware = images::ReadFirmwareFile(m_strHexPath);
    m_strHexText = std::move(firmware.text);
    if (firmware.error)
        m_strHexFault = *firmware.error;
    ConvertFirmwareText();
}

void CMainDlg::ConvertFirmwareText() {
    const int lines = images::CountTextLines(m_strHexText);
    if (lines - 1 == 0) {
        SetStatus(images::kStatusHexFileError);
        m_progress.SetPos(0);
        if (m_strHexFault.empty())
            m_strHexFault = kUnreadableFile;
    } else {
        std::optional<std::string> fault = m_hexImage.ParseHexText(std::string(m_strHexText), lines - 1);
        if (fault) {
            m_strHexFault = *fault;
            SetStatus(images::kStatusHexFileError);
            m_progress.SetPos(0);
        } else {
            SetStatus(images::kStatusLoadingFirmware);
            m_hexImage.BuildBlockTable();
        }
    }
    if (!m_strHexFault.empty()) {
        Message(std::string(runtext::kHexFileFault) + m_strHexPath + ": " + m_strHexFault, runtext::kCaption,
                platform::MB_ICONERROR);
        EndUpgradeRun();
    }
}
