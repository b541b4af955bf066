/*
 * Checks fault rules, which pick simulator frames by group:command and optionally by block, boot
 * flag or address, and carry an action with nth, count and ms settings. ParseFaultRule turns
 * comma-separated key=value text into a rule, or reports an error. Matches tests a rule against
 * the FrameFacts of one frame. RuleText writes the rule back in a canonical form that parses to
 * the same text again.
 */
#include "tools/pager-sim/FaultRule.h"

#include <gtest/gtest.h>

using namespace pagersim;

namespace {

// Facts of a firmware block write, group 0x75 command 0x62, with the block number and whether it
// targets the boot area.
FrameFacts BlockWrite(std::uint16_t block, bool boot) {
    FrameFacts facts;
    facts.group = 0x75;
    facts.command = 0x62;
    facts.block = block;
    facts.bootBlock = boot;
    return facts;
}

// Facts of a codeplug frame, group 0x70, where only the address varies.
FrameFacts CodeplugBlock(std::uint8_t command, std::uint16_t address) {
    FrameFacts facts;
    facts.group = 0x70;
    facts.command = command;
    facts.address = address;
    return facts;
}

TEST(FaultRule, SelectsFramesByCommandBlockAndAddress) {
    struct Case {
        const char* rule;
        FrameFacts facts;
        bool matches;
    };
    // A field left out of the rule matches any value, so cmd=70:02 alone takes address 0x01C0.
    // addr is decimal here: 320 is 0x0140, so 0x0100 misses and so does command 0x01 at the right
    // address.
    const Case cases[] = {
        {"cmd=75:62,block=0x0205,boot=0", BlockWrite(0x0205, false), true},
        {"cmd=75:62,block=0x0205,boot=0", BlockWrite(0x0205, true), false},
        {"cmd=75:62,block=0x0205", BlockWrite(0x0206, false), false},
        {"cmd=75:62,boot=1", BlockWrite(0x0005, true), true},
        {"cmd=70:02,addr=320", CodeplugBlock(0x02, 0x0140), true},
        {"cmd=70:02,addr=320", CodeplugBlock(0x02, 0x0100), false},
        {"cmd=70:02,addr=320", CodeplugBlock(0x01, 0x0140), false},
        {"cmd=70:02", CodeplugBlock(0x02, 0x01C0), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        std::string error;
        const auto rule = ParseFaultRule(c.rule, &error);
        ASSERT_TRUE(rule) << error;
        EXPECT_EQ(Matches(*rule, c.facts), c.matches);
    }
}

TEST(FaultRule, ParsesEveryFieldAndRoundTripsThroughItsText) {
    // Blanks around items and around the whole text are ignored, and addr also accepts hex with an
    // 0x prefix.
    const auto rule = ParseFaultRule(" cmd=70:01 , addr=0x3C40, nth=3, count=0, action=split, ms=75 ");
    ASSERT_TRUE(rule);
    EXPECT_EQ(rule->group, 0x70);
    EXPECT_EQ(rule->command, 0x01);
    EXPECT_EQ(rule->address, 0x3C40);
    EXPECT_EQ(rule->nth, 3u);
    EXPECT_EQ(rule->count, 0u);
    EXPECT_EQ(rule->action, FaultAction::Split);
    EXPECT_EQ(rule->ms, 75u);
    // Parsing the written text must give a rule whose text is identical, so the output loses
    // nothing the parser reads.
    const auto again = ParseFaultRule(RuleText(*rule));
    ASSERT_TRUE(again);
    EXPECT_EQ(RuleText(*again), RuleText(*rule));

    const auto noise = ParseFaultRule("cmd=75:70,action=noise,noise=02 80 ff");
    ASSERT_TRUE(noise);
    // Noise bytes are given as space-separated hex pairs and become the byte vector.
    EXPECT_EQ(noise->noise, (std::vector<std::uint8_t>{0x02, 0x80, 0xFF}));
}

// Canonical text drops blanks, writes block and addr as four hex digits (517 becomes 0x0205),
// fills in the defaults nth=1, count=1, action=refuse, and writes noise as one run of uppercase
// hex.
TEST(FaultRule, WritesItsTextInCanonicalForm) {
    const struct {
        const char* rule;
        const char* text;
    } cases[] = {
        {" cmd=70:01 , addr=0x3C40, nth=3, count=0, action=split, ms=75 ",
         "cmd=70:01,addr=0x3C40,nth=3,count=0,action=split,ms=75"},
        {"cmd=75:62,block=517,boot=0", "cmd=75:62,block=0x0205,boot=0,nth=1,count=1,action=refuse"},
        {"cmd=75:70,action=noise,noise=02 80 ff", "cmd=75:70,nth=1,count=1,action=noise,noise=0280FF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        const auto rule = ParseFaultRule(c.rule);
        ASSERT_TRUE(rule);
        EXPECT_EQ(RuleText(*rule), c.text);
    }
}

TEST(FaultRule, RejectsMalformedRules) {
    // Refused: empty text, no cmd, cmd without a colon or with one digit, nth=0, an unknown action
    // or key, a block above 16 bits, noise with an odd digit count, blank or not hex, boot other
    // than 0 or 1, and a key without a value. Each refusal must leave a message in error.
    for (const char* text :
         {"", "action=refuse", "cmd=7562", "cmd=75:6", "cmd=75:62,nth=0", "cmd=75:62,action=explode",
          "cmd=75:62,block=70000", "cmd=75:62,colour=red", "cmd=75:62,noise=5",
          "cmd=75:62,noise= ", "cmd=75:62,noise=5G", "cmd=75:62,boot=2", "cmd=75:62,count"}) {
        SCOPED_TRACE(text);
        std::string error;
        EXPECT_FALSE(ParseFaultRule(text, &error));
        EXPECT_FALSE(error.empty());
    }
}

} // namespace
