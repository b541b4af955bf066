// The upgrade run drives the controls from its worker thread while the GUI thread runs its loop.
#include "controls/FontStatic.h"
#include "platform/Event.h"
#include "platform/Thread.h"
#include "tests/controls/ProgressProbe.h"

#include <QEventLoop>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

TEST(ControlsCrossThread, WorkerCallsLandAndReturnAfterTheyAreApplied) {
    QWidget dialog;
    ProgressProbe bar(&dialog);
    platform::StderrMessageBoxes boxes;
    CFontStatic label(boxes, &dialog);
    bar.SetStyle(PROGRESSEX_SOLID);
    bar.ShowWindow(false);

    // Set while the position is applied to the native bar, provided that happens on the GUI thread.
    auto applied = std::make_shared<platform::Event>(platform::Event::Reset::Manual);
    QObject::connect(&bar, &QProgressBar::valueChanged,
                     [applied, gui = std::this_thread::get_id()](int value) {
                         if (value == 42 && std::this_thread::get_id() == gui)
                             applied->Set();
                     });

    QEventLoop loop;
    std::atomic<bool> appliedOnReturn{false};
    std::atomic<int> previousRange{0};
    std::atomic<int> nativePos{-1};
    platform::Thread worker;
    ASSERT_TRUE(worker.Start("controls-run", [&] {
        label.SetWindowText(QStringLiteral("Writing firmware"));
        label.ShowWindow(false);
        bar.ShowWindow(true);
        bar.SetText(QStringLiteral("42%"));
        bar.SetPos(42);
        appliedOnReturn = applied->Wait(0) == platform::WAIT_OBJECT_0;
        previousRange = bar.SetRange(0, 200);
        nativePos = bar.NativeState().nPos;
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
        return 0;
    }));
    loop.exec();
    worker.Join();

    EXPECT_TRUE(appliedOnReturn);
    EXPECT_EQ(previousRange, 100 << 16);
    EXPECT_EQ(nativePos, 42);
    EXPECT_EQ(bar.m_nPos, 42);
    EXPECT_EQ(bar.m_strText, "42%");
    EXPECT_EQ(bar.m_nUpper, 200);
    EXPECT_FALSE(bar.isHidden());
    EXPECT_EQ(label.text(), "Writing firmware");
    EXPECT_TRUE(label.isHidden());
}

TEST(ControlsCrossThread, CallsOnTheGuiThreadRunAtOnce) {
    // No event loop runs here: a call that queued itself to its own thread would never return.
    ProgressProbe bar;
    bar.SetPos(60);
    EXPECT_EQ(bar.SetStep(5), 10);
    EXPECT_EQ(bar.StepIt(), 60);
    EXPECT_EQ(bar.m_nPos, 65);
    platform::StderrMessageBoxes boxes;
    CFontStatic label(boxes);
    label.SetWindowText(QStringLiteral("Done"));
    EXPECT_EQ(label.text(), "Done");
}

} // namespace
