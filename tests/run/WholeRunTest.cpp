// Whole upgrade runs against the simulated pager, checked against what the pager holds afterwards
// and against what it was sent.
#include "tests/run/RunFixture.h"

#include "run/RunMessages.h"
#include "tools/pager-sim/Frames.h"

#include <algorithm>

using namespace runtest;
using pagersim::Version;

namespace {

// Packs the group into the high byte, so Cmd(0x75, 0x61) is 0x7561, the form that Commands
// returns.
constexpr std::uint16_t Cmd(std::uint8_t group, std::uint8_t command) {
    return static_cast<std::uint16_t>(group << 8 | command);
}
constexpr std::uint16_t kEndUpdate = Cmd(0x75, 0x61);
constexpr std::uint16_t kOpenWrite = Cmd(0x70, 0x20);
constexpr std::uint16_t kFinal = Cmd(0x70, 0x72);

bool IsFirmwareWriteCommand(std::uint16_t c) {
    // Counts 0x7560 through 0x7565 but leaves out 0x7561, the end-of-update command.
    return c >= Cmd(0x75, 0x60) && c <= Cmd(0x75, 0x65) && c != kEndUpdate;
}

std::vector<std::uint16_t> After(const std::vector<std::uint16_t>& commands, std::uint16_t mark) {
    auto at = std::find(commands.begin(), commands.end(), mark);
    // Returns an empty list when the mark never appears, so a comparison against expected commands
    // fails rather than passing unchecked.
    return at == commands.end() ? std::vector<std::uint16_t>{}
                                : std::vector<std::uint16_t>(at + 1, commands.end());
}

// Takes the first five characters as the five version bytes, so "R0108" becomes
// 'R','0','1','0','8'. The text must have at least five characters.
Version V(const char* text) {
    return {std::uint8_t(text[0]), std::uint8_t(text[1]), std::uint8_t(text[2]), std::uint8_t(text[3]),
            std::uint8_t(text[4])};
}

bool Contains(const std::vector<std::string>& list, const std::string& text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

} // namespace

TEST_F(RunTest, ReplacePathWritesTheFirmwareAndTheDefaultCodeplugWithThePagersOwnBytes) {
    const std::vector<std::uint8_t> codeplugBefore = m_sim->Codeplug();
    // IDNO answers the preserve question with replace, which writes the default codeplug.
    const RunOutcome run = Run(platform::IDNO);

    ASSERT_TRUE(run.finished);
    ASSERT_EQ(run.boxes.size(), 2u);
    EXPECT_EQ(run.boxes[0].text, runtext::kPreserveQuestion);
    EXPECT_EQ(run.boxes[0].caption, runtext::kNoteCaption);
    EXPECT_EQ(run.boxes[1].text, runtext::kSuccess);
    EXPECT_EQ(run.boxes[1].flags, platform::MB_ICONINFORMATION);
    // The success box is recorded after the run has closed its port.
    EXPECT_FALSE(run.boxes[1].portOpen);
    EXPECT_EQ(run.readyAfter, 1);

    EXPECT_EQ(m_sim->Firmware(), ExpectedFirmware());
    EXPECT_EQ(m_sim->Codeplug(), ExpectedReplacedCodeplug(codeplugBefore));
    EXPECT_EQ(m_sim->Phase(), pagersim::FirmwarePhase::Normal);
    EXPECT_TRUE(m_sim->Violations().empty()) << m_sim->TranscriptText();
    ASSERT_TRUE(m_sim->Terminal().has_value());

    const std::vector<std::string> statuses = {"Ready to update the firmware.",
                                               "Read FW Version!",
                                               "Updating firmware to pager...",
                                               "Completed the program firmware file.",
                                               "Please wait while Write codeplug file to pager.",
                                               "Loading default codeplug file... ",
                                               "Writing default codplug file to Pager...",
                                               "Completed the program codplug file."};
    std::vector<std::string> shown;
    for (const std::string& s : run.statuses)
        if (Contains(statuses, s))
            shown.push_back(s);
    // Filters the run's statuses down to those in the list and keeps their order. Each listed
    // status must appear, in this order, and none may repeat.
    EXPECT_EQ(shown, statuses);

    // Progress: the erase steps, the application pass from " 6%" to 81, the boot pass 84 to 94,
    // the swap, the end, then the codeplug write from " 0%" with " 9%" after block 27 and 97%
    // after block 240.
    for (const char* caption : {"0%", "2%", "4%", " 6%", "81%", "84%", "94%", "96%", "100%", " 9%", "97%"})
        EXPECT_TRUE(Contains(run.progress, caption)) << caption;
    // The last progress caption comes from the end of the codeplug write.
    EXPECT_EQ(run.progress.back(), "100%");
}

TEST_F(RunTest, KeepPathSendsOnlyTheOpenAndClosingCommandsAfterTheFirmware) {
    const std::vector<std::uint8_t> codeplugBefore = m_sim->Codeplug();
    const RunOutcome run = Run(platform::IDYES);

    ASSERT_TRUE(run.finished);
    ASSERT_EQ(run.boxes.size(), 2u);
    EXPECT_EQ(run.boxes[1].text, runtext::kSuccess);
    EXPECT_EQ(m_sim->Firmware(), ExpectedFirmware());
    EXPECT_EQ(m_sim->Codeplug(), codeplugBefore);
    // After the single end-of-update command, the keep path sends only the open and the final
    // command and writes no codeplug blocks.
    EXPECT_EQ(After(Commands(), kEndUpdate), (std::vector<std::uint16_t>{kOpenWrite, kFinal}));
    EXPECT_EQ(run.readyAfter, 1);
}

struct VersionCase {
    const char* pagerVersion; // 0xFF where the text has '~'
    bool firmwareWritten;
    bool asked;
    bool defaultCodeplug; // with Yes to the question where it is asked
    int answer;
};

// Runs the whole fixture once per VersionCase.
class FirmwareVersionRule : public RunTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(FirmwareVersionRule, DecidesTheFirmwareAndTheQuestion) {
    const VersionCase& c = GetParam();
    Version version = V(c.pagerVersion);
    // V copies '~' as it is; the replace then turns it into 0xFF, so "R01~8" has 0xFF as its
    // fourth byte.
    std::replace(version.begin(), version.end(), std::uint8_t('~'), std::uint8_t(0xFF));
    m_sim->SetFirmwareVersion(version);
    const std::vector<std::uint8_t> firmwareBefore = m_sim->Firmware();
    const std::vector<std::uint8_t> codeplugBefore = m_sim->Codeplug();

    const RunOutcome run = Run(c.answer);
    ASSERT_TRUE(run.finished);
    const std::vector<std::uint16_t> commands = Commands();
    const bool anyFirmwareWrite = std::any_of(commands.begin(), commands.end(), IsFirmwareWriteCommand);
    EXPECT_EQ(anyFirmwareWrite, c.firmwareWritten);
    // The end-of-update command is sent exactly once, even when no firmware is written.
    EXPECT_EQ(std::count(commands.begin(), commands.end(), kEndUpdate), 1);
    EXPECT_EQ(m_sim->Firmware(), c.firmwareWritten ? ExpectedFirmware() : firmwareBefore);
    const bool asked = std::any_of(run.boxes.begin(), run.boxes.end(),
                                   [](const Box& b) { return b.text == runtext::kPreserveQuestion; });
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(m_sim->Codeplug() != codeplugBefore, c.defaultCodeplug);
    if (!c.firmwareWritten) {
        ASSERT_GE(run.boxes.size(), 2u);
        // The warning comes first, with "R01.08. " appended, and it is shown while the status line
        // still reads "Read CP Version!".
        EXPECT_EQ(run.boxes[0].text, std::string(runtext::kFwNewerWarning) + "R01.08. ");
        EXPECT_EQ(run.boxes[0].flags, platform::MB_ICONEXCLAMATION);
        EXPECT_EQ(run.boxes[0].status, "Read CP Version!");
        EXPECT_EQ(run.boxes[1].text, runtext::kPreserveQuestion);
        // Without a firmware part the keep path ends without the success message.
        if (!c.defaultCodeplug) {
            EXPECT_EQ(run.boxes.size(), 2u);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Versions, FirmwareVersionRule,
    ::testing::Values(VersionCase{"R0108", true, true, false, platform::IDYES}, // equal: upgraded again
                      VersionCase{"R0099", true, false, true,
                                  platform::IDYES}, // older minor: default codeplug
                      VersionCase{"R0007", true, false, true, platform::IDYES},
                      VersionCase{"R0107", true, true, false, platform::IDCANCEL}, // Cancel keeps, as Yes
                      VersionCase{"R0109", false, true, false, platform::IDYES},   // newer: skipped
                      VersionCase{"R0200", false, true, true, platform::IDNO},
                      VersionCase{"R01~8", true, true, false, platform::IDYES},   // erased: all zero
                      VersionCase{"Z0108", true, true, false, platform::IDYES})); // another letter

struct CodeplugCase {
    const char* pagerVersion;
    bool written;
};

class CodeplugVersionRule : public RunTest, public ::testing::WithParamInterface<CodeplugCase> {};

TEST_P(CodeplugVersionRule, WritesOnlyWhenThePagerIsNotNewer) {
    const CodeplugCase& c = GetParam();
    m_sim->SetFirmwareVersion(V("R0109")); // skip the firmware part: only the codeplug matters here
    m_sim->SetCodeplugVersion(V(c.pagerVersion));
    const std::vector<std::uint8_t> codeplugBefore = m_sim->Codeplug();

    const RunOutcome run = Run(platform::IDNO);
    ASSERT_TRUE(run.finished);
    // Whether the codeplug changed decides the written flag, so a partial write also counts as
    // written.
    EXPECT_EQ(m_sim->Codeplug() != codeplugBefore, c.written);
    if (c.written) {
        EXPECT_EQ(m_sim->Codeplug(), ExpectedReplacedCodeplug(codeplugBefore));
        EXPECT_EQ(run.boxes.back().text, runtext::kSuccess);
    } else {
        // When the pager's codeplug is newer, nothing but the open and the final command follows
        // command 0x707A.
        EXPECT_EQ(After(Commands(), Cmd(0x70, 0x7A)), (std::vector<std::uint16_t>{kOpenWrite, kFinal}));
        EXPECT_EQ(run.boxes.back().text, std::string(runtext::kCpNewerWarning) + "R01.01. ");
        EXPECT_EQ(run.boxes.back().flags, platform::MB_ICONEXCLAMATION);
        // The warning is shown after the port has been closed.
        EXPECT_FALSE(run.boxes.back().portOpen);
    }
    EXPECT_EQ(run.readyAfter, 1);
}

INSTANTIATE_TEST_SUITE_P(Versions, CodeplugVersionRule,
                         ::testing::Values(CodeplugCase{"R0101", true}, CodeplugCase{"R0100", true},
                                           CodeplugCase{"Z0205", true}, CodeplugCase{"R0102", false},
                                           CodeplugCase{"R0201", false}));

TEST_F(RunTest, AnApplicationPassOfOneLineShowsItsEndAt81) {
    // With one application block the image covers only 16 bytes past kApplicationStart, and the
    // pass reports 81% without the " 6%" step.
    const RunOutcome run = Run(platform::IDYES, 1);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(m_sim->Firmware(), ExpectedFirmware(1));
    EXPECT_TRUE(Contains(run.progress, "81%"));
    EXPECT_FALSE(Contains(run.progress, " 6%"));
}

// The Upgrade command starts a run only while the ready flag is 1. A run that allowed it
// before its last exchanges (keep path) or while its success box was up (replace path) let a
// second run share its channel and response event.
TEST_F(RunTest, NoSecondRunCanStartBeforeTheRunHasReleasedEverything) {
    // Both runs share one fixture, so the replace run meets the pager as the keep run left it.
    for (const int answer : {platform::IDYES, platform::IDNO}) {
        SCOPED_TRACE(answer == platform::IDYES ? "keep" : "replace");
        const RunOutcome run = Run(answer);
        ASSERT_TRUE(run.finished);
        ASSERT_FALSE(run.boxes.empty());
        // Every box, the success box included, must have been recorded while the ready flag was
        // still 0.
        for (const Box& box : run.boxes)
            EXPECT_EQ(box.ready, 0) << box.text;
        EXPECT_EQ(run.readyAfter, 1);
    }
}
