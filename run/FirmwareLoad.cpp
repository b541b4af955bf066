// Loading the kit's firmware file into the block table, before the run starts.
// A file that cannot be used stops the run here, before the pager is touched.
#include "images/FirmwareFile.h"
#include "platform/MessageBox.h"
#include "run/RunMessages.h"
#include "run/UpgradeRun.h"

void CUpgradeRun::LoadDefaultFirmware() {
    m_strHexPath = images::FirmwareFilePath().string();
    images::SFirmwareText firmware = images::ReadFirmwareFile(m_strHexPath);
    m_strHexText = std::move(firmware.text);
    if (!firmware.result)
        m_strHexFault = firmware.result.Reason();
    ConvertFirmwareText();
}

void CUpgradeRun::ConvertFirmwareText() {
    // The same steps as images::LoadFirmwareFile, so that --check judges a kit as a run does.
    if (m_strHexFault.empty())
        if (const platform::Result built = images::BuildFirmwareTable(m_strHexText, m_hexImage); !built)
            m_strHexFault = built.Reason();
    if (m_strHexFault.empty()) {
        SetStatus(images::kStatusLoadingFirmware);
        return;
    }
    SetStatus(images::kStatusHexFileError);
    Message(std::string(runtext::kHexFileFault) + m_strHexPath + ": " + m_strHexFault, runtext::kCaption,
            platform::MB_ICONERROR);
    EndUpgradeRun();
}
