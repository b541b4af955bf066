/*
 * Fills a RunRecord by following one run's observer calls, and turns versions and records into
 * display text. The recorder copies what the run reports as it arrives: port, versions, codeplug
 * bytes, the decision and link trouble. It also keeps private flags for the commands it saw sent
 * and the writes the pager acknowledged. OnRunEnded is called once at the end. It sets the
 * outcome, the failure heading and both after-versions from those flags, so the record is complete
 * only after it has run.
 */
#include "run/RunRecord.h"

#include "platform/Clock.h"
#include "run/HexText.h"
#include "run/MessageAdvice.h"
#include "run/PagerCommands.h"
#include "run/PagerVersion.h"
#include "run/RunMessages.h"

#include <chrono>
#include <cstdio>

#include <unistd.h>

namespace {

constexpr std::size_t kHostNameMax = 256;

bool StartsWith(std::string_view text, std::string_view start) {
    return text.substr(0, start.size()) == start;
}

} // namespace

// A byte that is printable and not a space is taken as is; any other byte shows as <XX>. A dot
// goes before the fourth byte, so the bytes R, 0, 1, 0, 7 give "R01.07".
std::string VersionText(const PagerVersion& version) {
    std::string text;
    for (std::size_t i = 0; i < version.size(); ++i) {
        if (i == 3)
            text += '.';
        const std::uint8_t byte = version[i];
        if (byte >= 0x21 && byte < 0x7F)
            text += static_cast<char>(byte);
        else
            text += "<" + HexByteText(byte) + ">";
    }
    return text;
}

std::string KitFirmwareText() {
    return VersionText(kKitFwVersion);
}

std::string KitCodeplugText() {
    return VersionText(kKitCpVersion);
}

// Empty when the firmware version was never read. A kept codeplug reads "kept" whatever its
// version. A codeplug never read shows only what was written, or "unchanged" when nothing was. The
// model's default is named only for a finished write with a known model.
std::string PagerChangeText(const RunRecord& r) {
    if (r.firmwareBefore.empty())
        return {};
    std::string text = "firmware " + r.firmwareBefore;
    if (r.firmwareSkipped)
        text += " (newer than the kit's " + KitFirmwareText() + ": not written)";
    else if (r.firmwareAfter != r.firmwareBefore)
        text += " -> " + r.firmwareAfter;
    else
        text += " unchanged";
    text += ", codeplug ";
    if (r.path == kPathKeep)
        return text + "kept";
    if (r.codeplugBefore.empty())
        return text + (r.codeplugAfter.empty() ? "unchanged" : r.codeplugAfter);
    text += r.codeplugBefore;
    if (r.codeplugAfter == r.codeplugBefore)
        return text + " unchanged";
    text += " -> " + r.codeplugAfter;
    if (r.codeplugAfter != kIncomplete && !r.model.empty())
        text += " (default for " + r.model + ")";
    return text;
}

CRunRecorder::CRunRecorder() : m_startedSteadyMs(platform::Clock::NowMs()) {
    // Wall-clock start for the record; the duration is measured separately with platform::Clock
    // from m_startedSteadyMs.
    m_record.startedMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
    char host[kHostNameMax] = {};
    // One byte of the zeroed buffer is held back, so a name cut at the limit still ends in a
    // terminator.
    if (::gethostname(host, sizeof host - 1) == 0)
        m_record.host = host;
}

void CRunRecorder::OnCommand(std::string_view text) {
    // The firmware erase must match exactly; a codeplug block write matches by its start. Either
    // flag later marks its part incomplete when no acknowledged write follows.
    if (text == pagercmd::kEraseFirmware)
        m_firmwareErased = true;
    else if (StartsWith(text, pagercmd::kWriteCodeplugBlock))
        m_codeplugWriteBegun = true;
}

void CRunRecorder::OnPortOpened(const std::string& portName) {
    m_record.port = portName;
}

void CRunRecorder::OnFirmwareVersion(const PagerVersion& version) {
    m_record.firmwareBefore = VersionText(version);
}

void CRunRecorder::OnPathDecided(bool firmwareSkipped, bool replaceCodeplug) {
    m_record.firmwareSkipped = firmwareSkipped;
    m_record.path = replaceCodeplug ? kPathReplace : kPathKeep;
}

void CRunRecorder::OnFirmwareWritten() {
    m_firmwareWritten = true;
}

void CRunRecorder::OnPagerCodeplug(std::span<const std::uint8_t> bytes, const std::string& modelCode) {
    m_record.model = modelCode;
    // Cleared first, so a second report replaces the hex text instead of extending it.
    m_record.codeplugHex.clear();
    for (const std::uint8_t byte : bytes)
        m_record.codeplugHex += HexByteText(byte);
}

void CRunRecorder::OnCodeplugVersion(const PagerVersion& version) {
    m_record.codeplugBefore = VersionText(version);
}

void CRunRecorder::OnCodeplugWritten() {
    m_codeplugWritten = true;
}

void CRunRecorder::OnMessage(const std::string& text, const std::string& caption) {
    // NOTE messages, such as the keep-codeplug question, are not failures; any other message
    // replaces the remembered heading.
    if (caption != runtext::kNoteCaption)
        m_lastFailure = MessageHeading(text);
}

void CRunRecorder::OnLinkTrouble(bool cradleDisconnected, std::uint32_t lostReads) {
    m_record.cradleDisconnected = cradleDisconnected;
    m_record.lostReads = lostReads;
}

void CRunRecorder::OnRunEnded(RunResult result) {
    m_ended = true;
    m_record.durationMs = static_cast<std::int64_t>(platform::Clock::NowMs() - m_startedSteadyMs);
    m_record.outcome = result == RunResult::Succeeded ? kOutcomeSucceeded
                       : result == RunResult::Failed  ? kOutcomeFailed
                                                      : kOutcomeStopped;
    // A successful run carries no message.
    if (result != RunResult::Succeeded)
        m_record.message = m_lastFailure;
    // An acknowledged write gives the kit's version. An erase without one gives kIncomplete.
    // Neither leaves the before text, which is empty when the version was never read.
    if (m_firmwareWritten)
        m_record.firmwareAfter = KitFirmwareText();
    else if (m_firmwareErased)
        m_record.firmwareAfter = kIncomplete;
    else
        m_record.firmwareAfter = m_record.firmwareBefore;
    if (m_codeplugWritten)
        m_record.codeplugAfter = KitCodeplugText();
    else if (m_codeplugWriteBegun)
        m_record.codeplugAfter = kIncomplete;
    else
        m_record.codeplugAfter = m_record.codeplugBefore;
}
