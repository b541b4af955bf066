// The retry bounds that decide between a pager that recovers and a run that gives up, and a
// cradle pulled in the middle of a run.
#include "tests/run/RunFixture.h"

#include "platform/Clock.h"
#include "run/RunMessages.h"
#include "tools/pager-sim/FaultRule.h"
#include "tools/pager-sim/Frames.h"

#include <thread>

using namespace runtest;

namespace {
void AddRules(pagersim::PagerSim& sim, std::initializer_list<const char*> rules) {
    for (const char* text : rules) {
        std::string error;
        auto rule = pagersim::ParseFaultRule(text, &error);
        ASSERT_TRUE(rule) << error;
        sim.AddRule(*rule);
    }
}
} // namespace

TEST_F(RunTest, FirmwareLinesRefusedFourTimesAndCodeplugBlocksRefusedTenTimesStillGoThrough) {
    AddRules(*m_sim, {"cmd=75:62,boot=0,block=0x0205,count=4", "cmd=75:62,boot=1,block=0x10,count=9",
                      "cmd=70:01,addr=0x0100,count=10", "cmd=70:01,addr=0x0140,count=10"});
    const std::vector<std::uint8_t> codeplugBefore = m_sim->Codeplug();
    const RunOutcome run = Run(platform::IDNO);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.boxes.back().text, runtext::kSuccess);
    EXPECT_EQ(m_sim->Firmware(), ExpectedFirmware());
    EXPECT_EQ(m_sim->Codeplug(), ExpectedReplacedCodeplug(codeplugBefore));
    // Every block once, the refused ones again: 4 more in the application pass, 9 in the boot
    // pass (the line starts again after its fifth try), 20 codeplug blocks sent eleven times.
    EXPECT_EQ(m_sim->CommandCount(pagersim::kGroupFirmware, pagersim::kCmdWriteBlock),
              256u + kApplicationBlocks + 4u + 9u);
    EXPECT_EQ(m_sim->CommandCount(pagersim::kGroupCodeplug, pagersim::kCmdCodeplugWriteBlock), 30u + 20u);
}

TEST_F(RunTest, CodeplugReadSharesFiveRepeatsAndSettlesLongerAfterEach) {
    // Real time: the settle sleeps are measured from the simulator's transcript.
    platform::Clock::SetSpeed(1.0);
    m_sim->SetFirmwareVersion({'R', '0', '1', '0', '9'}); // no firmware part: only the codeplug
    AddRules(*m_sim, {"cmd=70:02,addr=0x0140,count=2", "cmd=70:02,addr=0x01C0,count=3"});
    const RunOutcome run = Run(platform::IDNO);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.boxes.back().text, runtext::kSuccess);

    std::vector<std::uint64_t> reads; // times the block reads were sent, in order
    for (const auto& [text, timeMs] : run.commands)
        if (text.rfind("02 70 02", 0) == 0)
            reads.push_back(timeMs);
    // Blocks 4, 5, 5, 5, 6, 7, 7, 7, 7: the settle after each send grows by 20 ms per repeat used
    // so far in the whole read. A busy machine may add to a gap, never take from it.
    ASSERT_EQ(reads.size(), 9u);
    const std::uint64_t settles[] = {100, 100, 120, 140, 140, 140, 160, 180};
    for (std::size_t i = 0; i + 1 < reads.size(); ++i)
        EXPECT_GE(reads[i + 1] - reads[i], settles[i]) << "between read " << i << " and the next";
    EXPECT_LT(reads.back() - reads.front(), 1080u + 400u) << "the settles add up to 1080 ms";
}

TEST_F(RunTest, CradlePulledDuringTheFirmwarePassEndsWithTheTimeOutMessage) {
    std::thread puller([this] {
        if (m_sim->WaitForCommand(pagersim::kGroupFirmware, pagersim::kCmdWriteBlock, 10, 60000))
            m_sim->Unplug();
    });
    const RunOutcome run = Run(platform::IDYES);
    puller.join();
    ASSERT_TRUE(run.finished);
    ASSERT_FALSE(run.boxes.empty());
    EXPECT_EQ(run.boxes.back().text, runtext::kWriteError17);
    EXPECT_FALSE(run.boxes.back().portOpen);
    EXPECT_EQ(run.readyAfter, 1);
}

// Two cradles: the technician picks one in Connected Devices, or cancels.
class TwoCradles : public RunTest {
protected:
    void SetUp() override {
        RunTest::SetUp();
        pagersim::PagerSimOptions options;
        options.sysroot = m_dir / "root";
        options.ttyNumber = 1;
        m_second = std::make_unique<pagersim::PagerSim>(options);
        std::string error;
        ASSERT_TRUE(m_second->Start(&error)) << error;
    }
    void TearDown() override {
        m_second->Stop();
        RunTest::TearDown();
    }
    // The technician's choice among the two cradles: `row`, or -1 to cancel.
    void AnswerDevicesDialog(int row) { m_cradleChoice = row; }
    std::unique_ptr<pagersim::PagerSim> m_second;
};

TEST_F(TwoCradles, TheChosenCradleIsTheOneUpgraded) {
    AnswerDevicesDialog(1);
    const RunOutcome run = Run(platform::IDYES);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.cradlesOffered, 2);
    EXPECT_EQ(run.boxes.back().text, runtext::kSuccess);
    EXPECT_EQ(m_sim->CommandCount(pagersim::kGroupFirmware, pagersim::kCmdFirmwareVersion), 0u);
    EXPECT_EQ(m_second->Firmware(), ExpectedFirmware());
}

TEST_F(TwoCradles, CancellingTheChoiceEndsTheRunWithoutAMessage) {
    AnswerDevicesDialog(-1);
    const RunOutcome run = Run(platform::IDYES);
    ASSERT_TRUE(run.finished) << "the run ends, so that a new run can start";
    EXPECT_EQ(run.cradlesOffered, 2);
    EXPECT_TRUE(run.boxes.empty());
    EXPECT_EQ(run.readyAfter, 1);
    EXPECT_TRUE(Commands().empty());
}
