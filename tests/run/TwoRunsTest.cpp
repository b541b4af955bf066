// Two whole runs at the same time in one process, against two simulated pagers on two cradles:
// each run has its own link, channel and watch thread, so neither sees the other's answers.
#include "tests/run/RunFixture.h"

#include "run/RunMessages.h"

using namespace runtest;

TEST_F(RunTest, TwoRunsAtOnceEachWriteTheirOwnPagerByteForByte) {
    pagersim::PagerSimOptions options;
    options.sysroot = m_dir / "root";
    options.ttyNumber = 1;
    pagersim::PagerSim second(options);
    std::string error;
    ASSERT_TRUE(second.Start(&error)) << error;
    // The second pager keeps bytes of its own in the codeplug's preserved area, so a codeplug
    // that went to the wrong pager shows.
    std::vector<std::uint8_t> secondBefore = m_sim->Codeplug();
    for (int a = 0x0110; a <= 0x0119; ++a) {
        secondBefore[a] = static_cast<std::uint8_t>(0x5A + a);
        secondBefore[a + 0x3B00] = secondBefore[a];
    }
    ASSERT_TRUE(second.SetCodeplug(secondBefore));
    const std::vector<std::uint8_t> firstBefore = m_sim->Codeplug();

    // The first run keeps its pager's codeplug, the second replaces it.
    const std::vector<RunOutcome> runs = RunTogether({platform::IDYES, platform::IDNO});

    ASSERT_EQ(runs.size(), 2u);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(runs[i].finished);
        EXPECT_EQ(runs[i].cradlesOffered, 2);
        ASSERT_EQ(runs[i].boxes.size(), 2u);
        EXPECT_EQ(runs[i].boxes[0].text, runtext::kPreserveQuestion);
        EXPECT_EQ(runs[i].boxes[1].text, runtext::kSuccess);
    }
    EXPECT_FALSE(runs[1].boxes[1].portOpen); // the replace path closes its port before it says so
    // The two runs overlapped: each sent commands while the other was still sending.
    ASSERT_FALSE(runs[0].commands.empty());
    ASSERT_FALSE(runs[1].commands.empty());
    EXPECT_LT(runs[0].commands.front().second, runs[1].commands.back().second);
    EXPECT_LT(runs[1].commands.front().second, runs[0].commands.back().second);

    EXPECT_EQ(m_sim->Firmware(), ExpectedFirmware());
    EXPECT_EQ(m_sim->Codeplug(), firstBefore);
    EXPECT_TRUE(m_sim->Violations().empty()) << m_sim->TranscriptText();
    EXPECT_EQ(second.Firmware(), ExpectedFirmware());
    EXPECT_EQ(second.Codeplug(), ExpectedReplacedCodeplug(secondBefore));
    EXPECT_TRUE(second.Violations().empty()) << second.TranscriptText();
    second.Stop();
}
