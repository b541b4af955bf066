#pragma once
// What one run did to one pager, gathered from the run's events: the journal's line and the
// runner's closing summary are made from it. Filled on the run's worker thread; read once the
// run has ended and its thread has been joined.
#include "run/RunObserver.h"

#include <cstdint>
#include <string>

struct RunRecord {
    std::int64_t startedMs = 0; // Unix time
    std::int64_t durationMs = 0;
    std::string host;
    std::string port;
    std::string usbSerial;
    std::string model;          // the pager's model code; empty when its codeplug was not read
    std::string firmwareBefore; // "R01.07"; empty when it was not read
    std::string firmwareAfter;  // the same, "R01.08", or kIncomplete
    std::string codeplugBefore; // empty when it was not read (the codeplug was kept unread)
    std::string codeplugAfter;
    std::string path; // kPathKeep, kPathReplace, or empty when the run ended before the decision
    bool firmwareSkipped = false;
    std::string outcome;             // kOutcome...
    std::string message;             // the heading of the message that ended the run, e.g. "Write Error #13"
    std::string codeplugHex;         // the pager's own codeplug bytes 0x0100 to 0x01FF, when read
    bool cradleDisconnected = false; // the cradle went away under the run
    std::uint32_t lostReads = 0;     // receive reads lost to a flooded line
};

inline constexpr const char* kPathKeep = "keep";
inline constexpr const char* kPathReplace = "replace";
inline constexpr const char* kIncomplete = "incomplete";
inline constexpr const char* kOutcomeSucceeded = "succeeded";
inline constexpr const char* kOutcomeFailed = "failed";
inline constexpr const char* kOutcomeStopped = "stopped";

// A version as shown: "R01.07"; bytes that are no printable character as <XX>.
std::string VersionText(const PagerVersion& version);
// The kit's firmware and codeplug versions as shown.
std::string KitFirmwareText();
std::string KitCodeplugText();

// What the run left in the pager, in a line: "firmware R01.07 -> R01.08, codeplug R01.00 ->
// R01.01 (default for VP100US1)". Empty when the run never learnt the pager's firmware version.
std::string PagerChangeText(const RunRecord& record);

// Follows a run and fills a RunRecord. Give it the port's USB serial number when known.
class CRunRecorder : public CRunObserver {
public:
    CRunRecorder();

    void SetUsbSerial(const std::string& serial) { m_record.usbSerial = serial; }
    const RunRecord& Record() const { return m_record; }
    bool Ended() const { return m_ended; }
    // The run ended because its cradle's port could not be opened.
    bool PortNotOpened() const { return m_portNotOpened; }

    void OnCommand(std::string_view text) override;
    void OnPortOpened(const std::string& portName) override;
    void OnPortNotOpened(const std::string&) override { m_portNotOpened = true; }
    void OnFirmwareVersion(const PagerVersion& version) override;
    void OnPathDecided(bool firmwareSkipped, bool replaceCodeplug) override;
    void OnFirmwareWritten() override;
    void OnPagerCodeplug(std::span<const std::uint8_t> bytes, const std::string& modelCode) override;
    void OnCodeplugVersion(const PagerVersion& version) override;
    void OnCodeplugWritten() override;
    void OnMessage(const std::string& text, const std::string& caption) override;
    void OnLinkTrouble(bool cradleDisconnected, std::uint32_t lostReads) override;
    void OnRunEnded(RunResult result) override;

private:
    RunRecord m_record;
    std::uint64_t m_startedSteadyMs = 0;
    bool m_firmwareErased = false;
    bool m_firmwareWritten = false;
    bool m_codeplugWriteBegun = false;
    bool m_codeplugWritten = false;
    std::string m_lastFailure; // the last message that was not a NOTE
    bool m_ended = false;
    bool m_portNotOpened = false;
};
