// A cradle pulled in the middle of a run, along the timeline of a real unplug: the writes vanish,
// the port hangs up, the node goes, and the cradle comes back under the next number while the run
// still holds the old port. The waiting step learns it at once and the run ends with one message.
#include "platform/Clock.h"
#include "run/RunMessages.h"
#include "serial/SerialDiscovery.h"
#include "tests/run/RunFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

struct UnplugCase {
    const char* step;
    std::uint8_t group;
    std::uint8_t command;
    std::uint32_t nth;      // unplugged once the pager has received this many of the command
    std::uint32_t settleMs; // what the step waits before it looks for an answer
    int answer;             // to the preserve question: No reads the pager's codeplug
};

const UnplugCase kCases[] = {
    {"version read", 0x75, 0x70, 1, 20, platform::IDYES},
    {"block write", 0x75, 0x62, 5, 20, platform::IDYES},
    // After its answer the erase step lets the pager settle for a second before it polls.
    {"erase wait", 0x75, 0x63, 1, 50 + 1000, platform::IDYES},
    {"codeplug read", 0x70, 0x02, 3, 100, platform::IDNO},
};

class UnplugRun : public runtest::RunTest, public ::testing::WithParamInterface<UnplugCase> {};

TEST_P(UnplugRun, EndsAtOnceWithOneMessageAndTheNextDiscoveryFindsTheCradle) {
    const UnplugCase& c = GetParam();
    // Slower than the run tests' clock, so the bounds below leave the machine real time to spare.
    platform::Clock::SetSpeed(2.0);
    pagersim::UnplugPlan plan;
    plan.vanishMs = 50;
    plan.nodeLingerMs = 100;
    plan.replug = true;
    std::atomic<std::uint64_t> hungUpAt{0};
    std::thread puller([&] {
        if (!m_sim->WaitForCommand(c.group, c.command, c.nth, 60000))
            return;
        const std::uint64_t start = platform::Clock::NowMs();
        m_sim->Unplug(plan);
        hungUpAt = start + plan.vanishMs;
    });
    const runtest::RunOutcome outcome = Run(c.answer);
    const std::uint64_t endedAt = platform::Clock::NowMs();
    puller.join();

    ASSERT_TRUE(outcome.finished);
    ASSERT_NE(hungUpAt.load(), 0u) << "the step was never reached";
    std::vector<runtest::Box> errors;
    for (const runtest::Box& box : outcome.boxes)
        if ((box.flags & platform::MB_TYPEMASK) != platform::MB_YESNOCANCEL)
            errors.push_back(box);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].text.find("timed out"), std::string::npos) << errors[0].text;
    EXPECT_FALSE(errors[0].portOpen);
    EXPECT_EQ(errors[0].status, runtext::kStatusCradleGone);
    // System milliseconds. A step that waited out its 2000 ms for the dead port would end 1950 ms
    // or more after the hang-up.
    EXPECT_LE(endedAt - hungUpAt.load(), c.settleMs + 2100u);
    EXPECT_LT(endedAt - hungUpAt.load(), c.settleMs + 1500u) << "the step waited out its time";

    CSerInfoArray ports;
    ASSERT_TRUE(DiscoverSerialPortsNoThrow(ports));
    ASSERT_EQ(ports.size(), 1u);
    EXPECT_EQ(ports[0].portName, "ttyUSB1");
}

INSTANTIATE_TEST_SUITE_P(Steps, UnplugRun, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string name = info.param.step;
    for (char& ch : name)
        if (ch == ' ')
            ch = '_';
    return name;
});

} // namespace
