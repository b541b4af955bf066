/*
 * Tests the main window. Its menus, toolbar and keys must carry the command ids, the View toggles
 * must hide and show the bars, and the application must start a fixed-size, centred window. Tools,
 * System SetUp must follow the view's cradle check. That check reads a fake device tree whose root
 * each test names through CORVANE_SYSROOT. The tests speed up platform::Clock so that periodic
 * checks arrive within the wait, and TearDown sets the speed back. The boxes a frame asks for go
 * to a recording handler whose Seen() list the tests inspect.
 */
#include "app/MainFrame.h"
#include "app/CommandIds.h"
#include "app/StartupPlacement.h"
#include "app/UpgradeKitApp.h"
#include "app/UpgradeKitView.h"
#include "platform/Clock.h"
#include "serial/SerialDiscovery.h"
#include "tests/discovery/FakeSysfsTree.h"
#include "tests/support/RecordingBoxes.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Upper bound for each wait on the view's cradleChecked signal; NextTick returns false if it
// passes.
constexpr int kTickWaitMs = 5000;

// The cradle check reads the device tree below CORVANE_SYSROOT: a fake tree per test.
class MainFrameTest : public ::testing::Test {
protected:
    // Overwrites any earlier value, so each test reads its own fresh tree.
    void SetUp() override { setenv("CORVANE_SYSROOT", m_tree.Root().c_str(), 1); }
    void TearDown() override {
        // Restored so later tests run the clock at normal speed.
        platform::Clock::SetSpeed(1.0);
        unsetenv("CORVANE_SYSROOT");
    }

    // Waits for the view's next cradle check (the clock runs fast in these tests).
    static bool NextTick(CUpgradeKitView& view) {
        // The spy is created before waiting, so it catches the next check emitted after this call.
        QSignalSpy tick(&view, &CUpgradeKitView::cradleChecked);
        return tick.wait(kTickWaitMs);
    }

    CFakeSysfsTree m_tree;
};

using MenuEntry = std::tuple<QString, QString, int, QKeySequence>;

TEST_F(MainFrameTest, MenusToolbarAndKeysCarryTheCommands) {
    testsupport::RecordingBoxes boxes;
    CMainFrame frame(boxes);
    // Expected in menu-bar order, then item order; each action's data holds its command id, and
    // the text after a tab shows the key.
    const std::vector<MenuEntry> expected = {
        {"&File", "Upgrade\tF7", app::ID_FILE_UPGRADE, QKeySequence(Qt::Key_F7)},
        {"&View", "&Toolbar", app::ID_VIEW_TOOLBAR, {}},
        {"&View", "&Status Bar", app::ID_VIEW_STATUS_BAR, {}},
        {"&Tools", "System SetUp \tF9", app::ID_TOOLS_SYSTEM_SETUP, QKeySequence(Qt::Key_F9)},
        {"&Help", "&About Varevad Uvi...", app::ID_APP_ABOUT, {}},
    };
    std::vector<MenuEntry> actual;
    for (QAction* top : frame.menuBar()->actions())
        for (QAction* item : top->menu()->actions())
            actual.emplace_back(top->text(), item->text(), item->data().toInt(), item->shortcut());
    EXPECT_EQ(actual, expected);

    // F7 and F9 are the only keys of the window.
    std::vector<QKeySequence> keys;
    // Searches every QAction below the frame, toolbar ones included, so a third action with any
    // shortcut would fail the count.
    for (QAction* action : frame.findChildren<QAction*>())
        if (!action->shortcut().isEmpty())
            keys.push_back(action->shortcut());
    EXPECT_EQ(keys.size(), 2u);

    // The toolbar holds a single button: Upgrade, with an icon shown at 32x32 and a bar that can
    // be docked on any side.
    QToolBar* bar = frame.ToolBar();
    ASSERT_EQ(bar->actions().size(), 1);
    QAction* button = bar->actions().front();
    EXPECT_EQ(button->data().toInt(), app::ID_FILE_UPGRADE);
    EXPECT_EQ(button->statusTip(), "Upgrade");
    EXPECT_FALSE(button->icon().isNull());
    EXPECT_EQ(bar->iconSize(), QSize(32, 32));
    EXPECT_EQ(bar->allowedAreas(), Qt::AllToolBarAreas);
}

TEST_F(MainFrameTest, ViewTogglesHideAndShowTheBars) {
    testsupport::RecordingBoxes boxes;
    CMainFrame frame(boxes);
    frame.show();
    // Each trigger toggles its bar, so two rounds hide both bars and then bring both back.
    frame.CommandAction(app::ID_VIEW_STATUS_BAR)->trigger();
    frame.CommandAction(app::ID_VIEW_TOOLBAR)->trigger();
    EXPECT_TRUE(frame.statusBar()->isHidden());
    EXPECT_TRUE(frame.ToolBar()->isHidden());
    frame.CommandAction(app::ID_VIEW_STATUS_BAR)->trigger();
    frame.CommandAction(app::ID_VIEW_TOOLBAR)->trigger();
    EXPECT_FALSE(frame.statusBar()->isHidden());
    EXPECT_FALSE(frame.ToolBar()->isHidden());
}

TEST_F(MainFrameTest, StartsFixedSizedCentredAndWithTheProductCaption) {
    // The whole application is started, so the size, flags and caption checked are those the
    // startup code sets.
    CUpgradeKitApp app;
    ASSERT_TRUE(app.InitInstance());
    CMainFrame& frame = *app.MainFrame();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));

    const Qt::WindowFlags flags = frame.windowFlags();
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    // Equal minimum and maximum sizes make the window fixed-size.
    EXPECT_EQ(frame.minimumSize(), frame.maximumSize());
    EXPECT_EQ(frame.windowTitle(), "Corvane Varevad Uvi");

    // Qt's first window is less than 571 pixels high: the large size.
    EXPECT_EQ(frame.frameGeometry().size(), QSize(690, 670));
    // Example: on a 1024x768 area starting at 0, the 690x670 frame sits at (167, 49).
    EXPECT_EQ(frame.frameGeometry().topLeft(),
              app::CenteredOrigin({690, 670}, frame.screen()->availableGeometry()));
}

TEST_F(MainFrameTest, SystemSetUpIsOfferedOnlyWhileACradleIsKnown) {
    testsupport::RecordingBoxes boxes;
    CMainFrame frame(boxes);
    QAction* setUp = frame.CommandAction(app::ID_TOOLS_SYSTEM_SETUP);
    // The sequence 1, 0, 1 shows the command being enabled when a cradle is known and disabled
    // again when it goes.
    for (const int missing : {1, 0, 1}) {
        frame.View()->m_bDeviceMissing = missing;
        frame.UpdateCommandUI();
        EXPECT_EQ(setUp->isEnabled(), missing != 1) << missing;
    }

    // The idle check follows the cradle being plugged in and out once two ticks in a row agree.
    platform::Clock::SetSpeed(100);
    // OnInitialUpdate starts the cradle checks; the first state is still "missing".
    frame.View()->OnInitialUpdate();
    EXPECT_EQ(frame.View()->m_bDeviceMissing, 1);
    EXPECT_FALSE(setUp->isEnabled());
    // Plugs a cradle into the fake tree. The first tick that sees it leaves m_bDeviceMissing at 1,
    // and the second tick that agrees sets it to 0.
    m_tree.AddUsbSerial("ttyUSB0", 1, CFakeSysfsTree::Cp2102());
    ASSERT_TRUE(NextTick(*frame.View()));
    EXPECT_EQ(frame.View()->m_bDeviceMissing, 1); // seen once: brltty or ModemManager may still be at it
    ASSERT_TRUE(NextTick(*frame.View()));
    EXPECT_EQ(frame.View()->m_bDeviceMissing, 0);
    EXPECT_TRUE(setUp->isEnabled());
}

TEST_F(MainFrameTest, ADiscoveryFailureIsShownOnceUntilDiscoveryWorksAgain) {
    testsupport::RecordingBoxes boxes;
    // Without the class directory the discovery itself fails, which is different from finding no
    // cradle.
    std::filesystem::remove_all(m_tree.ClassDir()); // the system cannot be asked
    platform::Clock::SetSpeed(100);
    CUpgradeKitView view(boxes);
    view.OnInitialUpdate();
    // Two ticks fail, yet only one box is shown: a failure that repeats is not reported again.
    ASSERT_TRUE(NextTick(view));
    ASSERT_TRUE(NextTick(view));
    ASSERT_EQ(boxes.Seen().size(), 1u);
    EXPECT_EQ(view.m_bDeviceMissing, 1);
    EXPECT_EQ(boxes.Seen()[0].caption, "Corvane Varevad Uvi");
    EXPECT_EQ(boxes.Seen()[0].flags, platform::MB_OK | platform::MB_ICONERROR);

    // One tick with the directory back lets discovery succeed. Removing it again makes the next
    // tick fail and show a second box.
    std::filesystem::create_directories(m_tree.ClassDir());
    ASSERT_TRUE(NextTick(view));
    std::filesystem::remove_all(m_tree.ClassDir());
    ASSERT_TRUE(NextTick(view));
    EXPECT_EQ(boxes.Seen().size(), 2u);
}

} // namespace
