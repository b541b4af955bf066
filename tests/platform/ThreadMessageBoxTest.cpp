/*
 * Checks that a platform thread runs under its given name and hands its result to Join, that
 * message-box requests reach the boxes along with whether they wait for an answer, and how
 * LfLineBreaks treats CR and LF.
 */
#include "platform/MessageBox.h"
#include "platform/Thread.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <string>
#include <utility>
#include <vector>

using namespace platform;

TEST(Thread, RunsNamedAndJoinReturnsTheResult) {
    Thread thread;
    // Linux thread names hold at most 15 characters plus the terminator, which is why the longer
    // name reads back cut to its first 15 characters.
    char name[16] = {};
    ASSERT_TRUE(thread.Start("corvane-watch-thread", [&] {
        pthread_getname_np(pthread_self(), name, sizeof name);
        return 7;
    }));
    EXPECT_EQ(thread.Join(), 7);
    EXPECT_STREQ(name, "corvane-watch-t");
    EXPECT_FALSE(thread.Joinable());
}

TEST(MessageBoxService, BoxesSeeEveryRequestWithWhetherItWaits) {
    // Records every request and answers IDNO, so the first check sees the box's answer passed back
    // through ShowMessageBox.
    struct Seen final : MessageBoxes {
        int Show(const MessageBoxRequest& r) override {
            requests.push_back(r);
            return IDNO;
        }
        std::vector<MessageBoxRequest> requests;
    } boxes;
    EXPECT_EQ(boxes.ShowMessageBox("Question?", "NOTE", MB_YESNOCANCEL | MB_ICONQUESTION), IDNO);
    boxes.ReportMessage("buff full");
    ASSERT_EQ(boxes.requests.size(), 2u);
    EXPECT_EQ(boxes.requests[0].caption, "NOTE");
    // ShowMessageBox asks for an answer and ReportMessage does not, and each request's waits flag
    // records which one made it.
    EXPECT_TRUE(boxes.requests[0].waits);
    EXPECT_EQ(boxes.requests[1].text, "buff full");
    EXPECT_FALSE(boxes.requests[1].waits);
    // Boxes without a user answer with the first button.
    StderrMessageBoxes terminal;
    EXPECT_EQ(terminal.ShowMessageBox("x", "", MB_YESNOCANCEL), IDYES);
}

TEST(MessageBoxService, LfLineBreaksTurnsOnlyWholeCrLfPairsIntoOneLf) {
    const std::pair<std::string, std::string> cases[] = {
        {"Write Error #1 \r\n\r\nUnable to write.", "Write Error #1 \n\nUnable to write."},
        {"lone\rcarriage return", "lone\rcarriage return"},
        {"lone\nline feed", "lone\nline feed"},
        {"\r\r\n", "\r\n"}, // only the CR next to the LF belongs to the pair
        {"\n\r", "\n\r"},   // LF CR is no pair
        {"ends with CR\r", "ends with CR\r"},
        {"", ""},
    };
    for (const auto& [text, shown] : cases)
        EXPECT_EQ(LfLineBreaks(text), shown) << text;
}
