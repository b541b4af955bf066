// Every message that ends a run tells the technician the pager's condition and what to do, and
// no message borrows another's entry (Write Error #1 is not Write Error #12).
#include "run/MessageAdvice.h"
#include "images/DefaultCodeplug.h"
#include "run/RunMessages.h"
#include "tests/cli/MessagesThatEndARun.h"

#include <gtest/gtest.h>

namespace {

// Requiring the heading to equal MessageHeading(text) keeps a message from matching an entry whose
// heading is only a prefix of its own.
TEST(MessageAdviceTest, EveryMessageThatEndsARunHasItsOwnEntry) {
    for (const char* text : kMessagesThatEndARun) {
        const auto advice = AdviceFor(text);
        ASSERT_TRUE(advice.has_value()) << text;
        EXPECT_EQ(advice->heading, MessageHeading(text));
        EXPECT_FALSE(std::string(advice->condition).empty()) << text;
        EXPECT_FALSE(std::string(advice->action).empty()) << text;
    }
}

TEST(MessageAdviceTest, WarningsWithTheKitsVersionAppendedAreFound) {
    // The kit's version sits between the warning text and its end, so these strings cannot be
    // looked up whole.
    for (const std::string& text :
         {std::string(runtext::kFwNewerWarning) + "R01.08" + runtext::kWarningEnd,
          std::string(runtext::kCpNewerWarning) + "R01.01" + runtext::kWarningEnd}) {
        const auto advice = AdviceFor(text);
        ASSERT_TRUE(advice.has_value()) << text;
        // rfind(heading, 0) == 0 holds only when the text starts with the heading.
        EXPECT_EQ(text.rfind(advice->heading, 0), 0u) << text;
    }
    EXPECT_FALSE(AdviceFor(runtext::kSuccess).has_value());
    // A write error number with no entry gets no advice, and neither does the success message.
    EXPECT_FALSE(AdviceFor("Write Error #19 \r\n\r\nUnknown.").has_value());
}

TEST(MessageAdviceTest, OneLineDropsBlankLinesAndLineBreaks) {
    // The expected text joins the message's lines with a single space each.
    EXPECT_EQ(MessageOneLine(runtext::kCommError1),
              "Communication Error #1 USB device not connected! Please connect the pager programming cradle "
              "to your PC and try again.");
    EXPECT_EQ(MessageHeading(runtext::kWriteError13), "Write Error #13");
}

} // namespace
