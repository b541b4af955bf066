// The port choice is written on the GUI thread and read by the run's worker thread.
#include "serial/PortChoice.h"
#include "platform/Thread.h"

#include <gtest/gtest.h>

namespace {

TEST(PortChoice, StartsAutomaticWithNothingChosen) {
    const SPortChoice choice;
    // A fresh choice selects the port automatically, has no port chosen, and its port and serial
    // strings are empty.
    EXPECT_EQ(choice.m_bAutoSelectPort, 1);
    EXPECT_EQ(choice.m_bPortChosen, 0);
    EXPECT_EQ(choice.m_strChosenPort.Get(), "");
    EXPECT_EQ(choice.m_strChosenSerial.Get(), "");
}

TEST(PortChoice, TheChosenPortIsReadWholeWhileAnotherThreadReplacesIt) {
    SPortChoice choice;
    const std::string names[] = {"ttyUSB0", "a port name too long for any short-string buffer"};
    platform::Thread writer;
    // The writer alternates a short and a long name while the main thread reads. Each read must be
    // empty, before the first `Set`, or one whole name, never a mixture.
    ASSERT_TRUE(writer.Start("chooser", [&] {
        for (int i = 0; i < 2000; ++i)
            choice.m_strChosenPort.Set(names[i % 2]);
        return 0;
    }));
    for (int i = 0; i < 2000; ++i) {
        const std::string seen = choice.m_strChosenPort.Get();
        ASSERT_TRUE(seen.empty() || seen == names[0] || seen == names[1]) << seen;
    }
    // The lambda captures `choice` and `names` by reference, so the writer must be joined before
    // they go out of scope.
    writer.Join();
}

} // namespace
