#include "platform/MessageBox.h"
#include "platform/Thread.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <vector>

using namespace platform;

TEST(Thread, RunsNamedAndJoinReturnsTheResult) {
    Thread thread;
    char name[16] = {};
    ASSERT_TRUE(thread.Start("corvane-watch-thread", [&] {
        pthread_getname_np(pthread_self(), name, sizeof name);
        return 7;
    }));
    EXPECT_EQ(thread.Join(), 7);
    EXPECT_STREQ(name, "corvane-watch-t");
    EXPECT_FALSE(thread.Joinable());
}

TEST(MessageBoxService, InstalledHandlerSeesEveryRequestAndAnswers) {
    std::vector<MessageBoxRequest> seen;
    SetMessageBoxHandler([&](const MessageBoxRequest& r) {
        seen.push_back(r);
        return IDNO;
    });
    EXPECT_EQ(ShowMessageBox("Question?", "NOTE", MB_YESNOCANCEL | MB_ICONQUESTION), IDNO);
    ReportMessage("buff full");
    SetMessageBoxHandler({});
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].caption, "NOTE");
    EXPECT_TRUE(seen[0].waits);
    EXPECT_EQ(seen[1].text, "buff full");
    EXPECT_FALSE(seen[1].waits);
    // The default handler answers without a user: the first button.
    EXPECT_EQ(ShowMessageBox("x", "", MB_YESNOCANCEL), IDYES);
}
