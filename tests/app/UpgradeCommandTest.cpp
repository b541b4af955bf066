/*
 * Tests the view's Upgrade command on a frame whose device tree has no cradle (CNoCradleKit) and
 * whose boxes go to a recording handler. Runs() counts the view's CMainDlg children, one per run.
 * The members are declared kit, boxes, frame, so the frame is built after the kit and the handler
 * it uses and destroyed before them.
 */
#include "app/MainFrame.h"
#include "app/UpgradeKitView.h"
#include "images/SamplesDir.h"
#include "serial/SerialDiscovery.h"
#include "tests/app/NoCradleKit.h"
#include "tests/support/RecordingBoxes.h"
#include "upgrade/MainDlg.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace {

constexpr int kRunEndWaitMs = 10000;

class UpgradeCommandTest : public ::testing::Test {
protected:
    int Runs() const { return static_cast<int>(m_frame.View()->findChildren<CMainDlg*>().size()); }

    CNoCradleKit m_kit;
    testsupport::RecordingBoxes m_boxes;
    CMainFrame m_frame{m_boxes};
};

TEST_F(UpgradeCommandTest, IsIgnoredWhileARunIsOn) {
    // m_bReadyToUpgrade at 0 means a run is already on: the command shows no box, starts no run
    // and leaves the cradle timer stopped.
    m_frame.View()->m_bReadyToUpgrade = 0;
    m_frame.View()->m_bDeviceMissing = 1;
    m_frame.View()->OnUpgrade();
    EXPECT_TRUE(m_boxes.Seen().empty());
    EXPECT_EQ(Runs(), 0);
    EXPECT_FALSE(m_frame.View()->IsCradleTimerActive());
}

TEST_F(UpgradeCommandTest, WithoutACradleSaysSoAndPollsAgain) {
    // Ready but with no cradle: an error box owned by the view, no run, the view stays ready, and
    // the cradle timer polls again.
    m_frame.View()->m_bReadyToUpgrade = 1;
    m_frame.View()->m_bDeviceMissing = 1;
    m_frame.View()->OnUpgrade();
    ASSERT_EQ(m_boxes.Seen().size(), 1u);
    const platform::MessageBoxRequest box = m_boxes.Seen()[0];
    EXPECT_EQ(box.text, "Communication Error #1 \r\n\r\nUSB device not connected! \r\n"
                        "Please connect the pager programming cradle to your PC and try again.");
    EXPECT_EQ(box.caption, "Corvane Varevad Uvi");
    EXPECT_EQ(box.flags, platform::MB_OK | platform::MB_ICONERROR);
    EXPECT_EQ(box.owner, m_frame.View());
    EXPECT_EQ(Runs(), 0);
    EXPECT_EQ(m_frame.View()->m_bReadyToUpgrade, 1);
    EXPECT_TRUE(m_frame.View()->IsCradleTimerActive());
}

TEST_F(UpgradeCommandTest, F7TwiceStartsOneRun) {
    m_frame.show();
    // The window must be active for the F7 key clicks to reach the Upgrade shortcut.
    m_frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m_frame));
    m_frame.View()->OnInitialUpdate();
    m_frame.View()->m_bDeviceMissing =
        0; // as after System Configuration: the run's own connect step looks again
    // The run finds no cradle and stops at its message until the test lets it go on.
    m_boxes.HoldOtherThreads();

    QTest::keyClick(&m_frame, Qt::Key_F7);
    // The second F7 comes while m_bReadyToUpgrade is 0, so it is ignored and only one dialog
    // exists.
    QTest::keyClick(&m_frame, Qt::Key_F7);
    EXPECT_EQ(Runs(), 1);
    EXPECT_EQ(m_frame.View()->m_bReadyToUpgrade, 0);
    EXPECT_FALSE(m_frame.View()->IsCradleTimerActive());

    // The run ends at its message and releases its dialog.
    QSignalSpy released(m_frame.View()->findChild<CMainDlg*>(), &QObject::destroyed);
    m_boxes.Release();
    EXPECT_TRUE(released.wait(kRunEndWaitMs));
    // The view becomes ready again once the run has ended.
    EXPECT_EQ(m_frame.View()->m_bReadyToUpgrade, 1);
}

} // namespace
