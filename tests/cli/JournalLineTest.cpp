// The runner's --history reads back what the journal wrote.
#include "tools/upgrade-cli/JournalLine.h"
#include "run/JsonText.h"

#include <gtest/gtest.h>

using namespace cli;

TEST(JournalLine, ReadsBackWhatTheJournalWrites) {
    const std::string written = CJsonLine()
                                    .Add("port", "ttyUSB0")
                                    .Add("message", "Write Error #13 \r\n\"quoted\" caf\xE9 \\")
                                    .Add("durationMs", std::int64_t{61234})
                                    .Add("firmwareSkipped", true)
                                    .Text();
    const std::optional<JournalLine> line = ParseJournalLine(written);
    ASSERT_TRUE(line) << written;
    EXPECT_EQ(TextOf(*line, "port"), "ttyUSB0");
    // Bytes above 0x7F are written as \u00XX and come back as that character in UTF-8.
    EXPECT_EQ(TextOf(*line, "message"), "Write Error #13 \r\n\"quoted\" caf\xC3\xA9 \\");
    EXPECT_EQ(NumberOf(*line, "durationMs"), 61234.0);
    EXPECT_TRUE(FlagOf(*line, "firmwareSkipped"));
    // A value of another kind, or none, reads as empty.
    EXPECT_EQ(TextOf(*line, "durationMs"), "");
    EXPECT_EQ(NumberOf(*line, "port"), 0.0);
    EXPECT_FALSE(FlagOf(*line, "missing"));
}

TEST(JournalLine, ABrokenLineIsNoJournalLine) {
    for (const char* text : {"", "{", "{\"a\":}", "{\"a\":1,}", "{\"a\":\"x}", "{\"a\":1} trailing",
                             "{\"a\":\"\\q\"}", "[1]", "{\"a\":{\"b\":1}}"})
        EXPECT_FALSE(ParseJournalLine(text)) << text;
    EXPECT_TRUE(ParseJournalLine(" { } "));
}
