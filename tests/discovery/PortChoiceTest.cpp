// The port choice is written on the GUI thread and read by the run's worker thread.
#include "serial/PortChoice.h"
#include "platform/Thread.h"

#include <gtest/gtest.h>

namespace {

TEST(PortChoice, StartsAutomaticWithNothingChosen) {
    EXPECT_EQ(g_bAutoSelectPort, 1);
    EXPECT_EQ(g_bPortChosen, 0);
    EXPECT_EQ(g_strChosenPort.Get(), "");
    EXPECT_EQ(g_bDeviceChosen, 0);
}

TEST(PortChoice, TheChosenPortIsReadWholeWhileAnotherThreadReplacesIt) {
    const std::string names[] = {"ttyUSB0", "a port name too long for any short-string buffer"};
    platform::Thread writer;
    ASSERT_TRUE(writer.Start("chooser", [&] {
        for (int i = 0; i < 2000; ++i)
            g_strChosenPort.Set(names[i % 2]);
        return 0;
    }));
    for (int i = 0; i < 2000; ++i) {
        const std::string seen = g_strChosenPort.Get();
        ASSERT_TRUE(seen.empty() || seen == names[0] || seen == names[1]) << seen;
    }
    writer.Join();
    g_strChosenPort.Set("");
}

} // namespace
