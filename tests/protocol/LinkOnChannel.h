#pragma once
// The protocol tests' fixture: a pager link fed by a serial channel of its own, as a run holds
// them, with every message box recorded. `Base` is ::testing::Test or a TestWithParam.
#include "run/PagerLink.h"
#include "serial/SerialChannel.h"
#include "tests/support/RecordingBoxes.h"

#include <gtest/gtest.h>

template <typename Base = ::testing::Test> class LinkOnChannel : public Base {
protected:
    void SetUp() override {
        m_link.ResetDecoderState();
        m_link.CreateResponseEvent();
    }
    // The channel's thread is gone before the event it sets.
    void TearDown() override {
        m_channel.Close();
        m_link.ResponseEvent().Close();
    }

    testsupport::RecordingBoxes m_messages; // outlives the channel, whose thread may report
    CPagerLink m_link;
    CSerialChannel m_channel{m_link, m_messages};
};
