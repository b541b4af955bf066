// The protocol over the channel and a pseudo-terminal: commands go out as their bytes, answers come
// back through the watch thread into the decoder.
#include "platform/Clock.h"
#include "platform/Event.h"
#include "run/CommandText.h"
#include "run/PagerLink.h"
#include "serial/SerialChannel.h"
#include "tests/protocol/LinkOnChannel.h"
#include "tests/serial/PtyPair.h"
#include "tools/pager-sim/FaultRule.h"
#include "tools/pager-sim/PagerSim.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;
using platform::WAIT_OBJECT_0;
using platform::WAIT_TIMEOUT;

namespace {

const Bytes kAck{0x02, 0x80, 0x06, 0x86, 0x03};

class LinkExchangeTest : public LinkOnChannel<> {
protected:
    int Open(std::uint32_t baud) {
        return m_channel.Open(m_pty.Path(), baud, 8, platform::TWOSTOPBITS, platform::NOPARITY);
    }

    PtyPair m_pty; // the channel is closed by then
};

} // namespace

TEST_F(LinkExchangeTest, VersionRequestAndAnswer) {
    ASSERT_EQ(Open(57600), 1);
    SendCommandText(m_channel, "0275 70 E503");
    EXPECT_EQ(m_pty.Read(5), (Bytes{0x02, 0x75, 0x70, 0xE5, 0x03}));

    m_pty.Write({0x02, 0x80, 0x71, 0x00, 0x05, 'R', '0', '1', '0', '8', 0x11, 0x03});
    ASSERT_EQ(m_link.ResponseEvent().Wait(2000), WAIT_OBJECT_0);
    EXPECT_EQ(m_link.Status(), STATUS_DATA);
    std::string version;
    for (int i = 2; i <= 6; ++i)
        version += static_cast<char>(m_link.Answer(i));
    EXPECT_EQ(version, "R0108");
}

// A USB bridge delivers a long answer in packets: pieces closer together than the inter-character
// gap are one burst. A slow line (gap 110 ms) keeps this independent of scheduling.
TEST_F(LinkExchangeTest, PiecesCloserThanTheGapAreOneFrameAndOneEvent) {
    ASSERT_EQ(Open(300), 1);
    Bytes answer{0x02, 0x80, 0x03, 0x01, 0x00, 0x00, 0x40};
    for (int i = 0; i < 64; ++i)
        answer.push_back(static_cast<std::uint8_t>(0xA0 + i));
    std::uint8_t sum = 0;
    for (std::size_t i = 1; i < answer.size(); ++i)
        sum = static_cast<std::uint8_t>(sum + answer[i]);
    answer.insert(answer.end(), {sum, 0x03});

    for (std::size_t at = 0; at < answer.size(); at += 16) {
        m_pty.Write(Bytes(answer.begin() + at, answer.begin() + std::min(at + 16, answer.size())));
        platform::Clock::Sleep(10);
    }
    ASSERT_EQ(m_link.ResponseEvent().Wait(2000), WAIT_OBJECT_0);
    EXPECT_EQ(m_link.Status(), STATUS_DATA);
    for (int i = 0; i < 68; ++i)
        ASSERT_EQ(m_link.Answer(i), answer[3 + i]) << i;
    EXPECT_EQ(m_link.ResponseEvent().Wait(300), WAIT_TIMEOUT);
}

TEST_F(LinkExchangeTest, PiecesFurtherApartThanTheGapAreSeparateBurstsAndTheFrameIsLost) {
    ASSERT_EQ(Open(57600), 1);
    m_pty.Write({0x02, 0x80});
    ASSERT_EQ(m_link.ResponseEvent().Wait(2000), WAIT_OBJECT_0);
    m_pty.Write({0x06, 0x86, 0x03});
    ASSERT_EQ(m_link.ResponseEvent().Wait(2000), WAIT_OBJECT_0);
    EXPECT_EQ(m_link.Status(), STATUS_NONE);

    m_pty.Write(kAck);
    ASSERT_EQ(m_link.ResponseEvent().Wait(2000), WAIT_OBJECT_0);
    EXPECT_EQ(m_link.Status(), STATUS_ACK);
    EXPECT_TRUE(m_messages.Seen().empty());
}

// The same exchange against the pager simulator: the channel must leave the port in the link's
// settings (the simulator records what it found), and the simulator's split answer, whose halves
// are further apart than the gap, must not be taken for an answer.
TEST_F(LinkExchangeTest, TheSimulatedPagerAnswersAndSeesTheLinkSettings) {
    pagersim::PagerSim sim;
    std::string error;
    ASSERT_TRUE(sim.Start(&error)) << error;
    ASSERT_EQ(m_channel.Open(sim.SlavePath(), 57600, 8, platform::TWOSTOPBITS, platform::NOPARITY), 1);

    SendCommandText(m_channel, "0270 7A EA03");
    ASSERT_EQ(m_link.ResponseEvent().Wait(2000), WAIT_OBJECT_0);
    EXPECT_EQ(m_link.TakeStatus(), STATUS_DATA);
    const auto terminal = sim.Terminal();
    ASSERT_TRUE(terminal.has_value());
    EXPECT_EQ(terminal->speed, 57600u);
    EXPECT_EQ(terminal->stopBits, 2);
    EXPECT_TRUE(pagersim::TerminalDeviations(*terminal).empty()) << pagersim::DescribeTerminal(*terminal);
    EXPECT_TRUE(sim.Violations().empty()) << sim.TranscriptText();

    sim.AddRule(*pagersim::ParseFaultRule("cmd=70:7A,action=split,ms=400"));
    SendCommandText(m_channel, "0270 7A EA03");
    ASSERT_EQ(m_link.ResponseEvent().Wait(2000), WAIT_OBJECT_0); // the first half
    ASSERT_EQ(m_link.ResponseEvent().Wait(2000), WAIT_OBJECT_0); // the second half
    EXPECT_EQ(m_link.Status(), STATUS_NONE);
    m_channel.Close();
    sim.Stop();
}
