// A signal that asks the window program to stop (a logout, kill, Ctrl-C in its terminal) stops a
// run as closing the window does, even while the run waits for a box, and ends the program with
// a non-zero code instead of killing it in the middle of an erase.
#include "app/MainFrame.h"
#include "app/UpgradeKitApp.h"
#include "app/UpgradeKitView.h"
#include "images/SamplesDir.h"
#include "serial/SerialDiscovery.h"
#include "tests/app/NoCradleKit.h"
#include "upgrade/MainDlg.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>

namespace {

constexpr int kBoundMs = 20000;

// No cradle, so the run stops at its Communication Error box and waits there.
class StopSignalTest : public ::testing::TestWithParam<int> {
protected:
    CNoCradleKit m_kit;
};

TEST_P(StopSignalTest, StopsTheRunWaitingForABoxAndEndsWithTheSignalsCode) {
    const int signal = GetParam();
    CUpgradeKitApp app;
    ASSERT_TRUE(app.InitInstance());
    // The view lets the run start; its own connect step finds no cradle.
    app.MainFrame()->View()->m_bDeviceMissing = 0;
    app.MainFrame()->View()->OnUpgrade();
    ASSERT_EQ(app.MainFrame()->View()->findChildren<CMainDlg*>().size(), 1u);
    const QPointer<CMainDlg> dialog = app.MainFrame()->View()->findChild<CMainDlg*>();

    bool boxSeen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(window);
            if (box != nullptr && box->isVisible() && box->text().startsWith("Communication Error #1") &&
                !boxSeen) {
                boxSeen = true;
                std::raise(signal);
            }
        }
    });
    poll.start(10);
    QTimer::singleShot(kBoundMs, [] { QCoreApplication::exit(-1); });
    const int code = app.ExitInstance(QApplication::exec());
    poll.stop();

    EXPECT_TRUE(boxSeen);
    EXPECT_EQ(code, 128 + signal);
    EXPECT_EQ(app.MainFrame(), nullptr);
    EXPECT_TRUE(dialog.isNull()); // the run ended and released its dialog
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignalTest, ::testing::Values(SIGTERM, SIGINT, SIGHUP));

} // namespace
