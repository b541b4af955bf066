// Answers as a USB bridge hands them over, from a pager that may pause inside them, on a host that
// may pass them on late: each must be decoded from the first burst that carries its start.
#include "platform/Event.h"
#include "run/CommandText.h"
#include "run/PagerLink.h"
#include "serial/SerialChannel.h"
#include "tests/protocol/LinkOnChannel.h"
#include "tools/pager-sim/PagerSim.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

using platform::WAIT_OBJECT_0;
using platform::WAIT_TIMEOUT;

namespace {

struct Answer {
    std::size_t size;    // bytes of the pager's answer
    const char* prepare; // a command that puts the pager where it gives that answer, or nullptr
    const char* command;
    std::uint8_t status;
};

// 5: an acknowledge; 12: the firmware version; 73: a 64-byte codeplug block.
const Answer kAnswers[] = {
    {5, nullptr, "0270 22 9203", STATUS_ACK},
    {12, nullptr, "0275 70 E503", STATUS_DATA},
    {73, "0270 22 9203", "02 70 02 0000 0040 B2 03", STATUS_DATA},
};

using UsbDelivery =
    LinkOnChannel<::testing::TestWithParam<std::tuple<std::size_t, std::uint32_t, std::uint32_t>>>;

TEST_P(UsbDelivery, EachAnswerIsDecodedOnTheFirstTry) {
    const auto [index, pauseMs, jitterMs] = GetParam();
    const Answer& answer = kAnswers[index];
    pagersim::PagerSimOptions options;
    options.usbDelivery = true;
    options.pauseInsideUs = pauseMs * 1000;
    options.jitterUs = jitterMs * 1000;
    options.jitterSeed = static_cast<std::uint32_t>(7 + index * 31 + pauseMs);
    pagersim::PagerSim sim(options);
    std::string error;
    ASSERT_TRUE(sim.Start(&error)) << error;
    ASSERT_EQ(m_channel.Open(sim.SlavePath(), 57600, 8, platform::TWOSTOPBITS, platform::NOPARITY), 1);

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        if (answer.prepare) {
            SendCommandText(m_channel, answer.prepare);
            ASSERT_EQ(m_link.ResponseEvent().Wait(2000), WAIT_OBJECT_0);
            ASSERT_EQ(m_link.TakeStatus(), STATUS_ACK) << sim.TranscriptText();
        }
        SendCommandText(m_channel, answer.command);
        ASSERT_EQ(m_link.ResponseEvent().Wait(2000), WAIT_OBJECT_0);
        EXPECT_EQ(m_link.TakeStatus(), answer.status) << sim.TranscriptText();
        // Nothing of the answer is left for a second burst.
        EXPECT_EQ(m_link.ResponseEvent().Wait(60), WAIT_TIMEOUT);
        if (answer.prepare) {
            SendCommandText(m_channel, "0270 21 9103");
            ASSERT_EQ(m_link.ResponseEvent().Wait(2000), WAIT_OBJECT_0);
            ASSERT_EQ(m_link.TakeStatus(), STATUS_ACK);
        }
    }
    EXPECT_TRUE(sim.Violations().empty()) << sim.TranscriptText();
    EXPECT_TRUE(m_messages.Seen().empty());
    m_channel.Close();
    sim.Stop();
}

INSTANTIATE_TEST_SUITE_P(SizesPausesJitter, UsbDelivery,
                         ::testing::Combine(::testing::Values(0u, 1u, 2u), ::testing::Values(0u, 1u, 4u, 8u),
                                            ::testing::Values(0u, 5u)),
                         [](const auto& info) {
                             return std::to_string(kAnswers[std::get<0>(info.param)].size) + "bytes_pause" +
                                    std::to_string(std::get<1>(info.param)) + "ms_jitter" +
                                    std::to_string(std::get<2>(info.param)) + "ms";
                         });

// A port left with flow control, parity checking and marking and speed 0 by another program is
// fully set up by the channel before the pager sees its first byte.
using DirtyPort = LinkOnChannel<>;

TEST_F(DirtyPort, TheChannelLeavesNothingOfTheOtherProgramsSettings) {
    pagersim::PagerSimOptions options;
    options.dirtyPort = true;
    pagersim::PagerSim sim(options);
    std::string error;
    ASSERT_TRUE(sim.Start(&error)) << error;
    ASSERT_EQ(m_channel.Open(sim.SlavePath(), 57600, 8, platform::TWOSTOPBITS, platform::NOPARITY), 1);
    SendCommandText(m_channel, "0275 70 E503");
    ASSERT_EQ(m_link.ResponseEvent().Wait(2000), WAIT_OBJECT_0);
    EXPECT_EQ(m_link.TakeStatus(), STATUS_DATA);
    const auto terminal = sim.Terminal();
    ASSERT_TRUE(terminal.has_value());
    EXPECT_TRUE(pagersim::TerminalDeviations(*terminal).empty()) << pagersim::DescribeTerminal(*terminal);
    EXPECT_TRUE(sim.Violations().empty()) << sim.TranscriptText();
    m_channel.Close(); // before the pager's end of the terminal goes
    sim.Stop();
}

} // namespace
