/*
 * Tests CGuiMessageBox by catching each QMessageBox as it is shown, through an application-wide
 * event filter that records its title, text, icon and buttons and then answers it with a queued
 * button click or key press. The parameterised test runs every case twice: once with the call on
 * the GUI thread, and once from a worker thread. In the worker case, ShowFromWorker keeps a local
 * event loop serving GUI events until the worker's call returns. The other tests check two things:
 * ReportMessage queues its box for the event loop instead of waiting, and a silenced service
 * answers without showing anything.
 */
#include "app/GuiMessageBox.h"
#include "platform/Thread.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

using namespace platform;

namespace {

// Answers every message box as it appears, with a button or a key, and notes what it showed.
class CBoxAnswerer : public QObject {
public:
    // One record per shown box, compared field by field with the case's expected title, text, icon
    // and buttons.
    struct SSeen {
        QString title;
        QString text;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
    };

    // The filter sits on qApp, so it sees the Show event of every box the service creates. Each
    // case builds a fresh answerer, so the destructor must remove the filter, or the application
    // would keep calling a destroyed object.
    CBoxAnswerer() { qApp->installEventFilter(this); }
    ~CBoxAnswerer() override { qApp->removeEventFilter(this); }

    // Read when a box is shown, so it must be set before the box appears.
    QMessageBox::StandardButton press = QMessageBox::Ok; // NoButton: the Esc key; Default: Return
    std::vector<SSeen> seen;

protected:
    // Only the Show event of a QMessageBox is acted on; the answer is posted with
    // Qt::QueuedConnection so it runs from the event loop after this handler has returned, not
    // inside the show.
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* box = qobject_cast<QMessageBox*>(watched);
        if (box != nullptr && event->type() == QEvent::Show) {
            seen.push_back({box->windowTitle(), box->text(), box->icon(), box->standardButtons()});
            // Copied at show time, so the queued lambda uses the answer chosen for this box even
            // if press changes later.
            const QMessageBox::StandardButton button = press;
            QMetaObject::invokeMethod(
                box,
                [box, button] {
                    // NoButton presses Esc and Default presses Return on the focused widget (or
                    // the box if nothing has focus), which exercises the box's own escape and
                    // default buttons; any other value clicks that standard button.
                    if (button == QMessageBox::NoButton)
                        QTest::keyClick(box, Qt::Key_Escape);
                    else if (button == QMessageBox::Default)
                        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : box,
                                        Qt::Key_Return);
                    else
                        box->button(button)->click();
                },
                Qt::QueuedConnection);
        }
        // Returns the base filter's result, so the box still receives its Show event.
        return QObject::eventFilter(watched, event);
    }
};

// Asks for a box from another thread, serving the GUI thread's events until the answer is in.
int ShowFromWorker(MessageBoxes& boxes, const std::string& text, const std::string& caption, unsigned flags) {
    // This loop runs on the calling GUI thread, so the box the worker asks for can be shown and
    // answered while the worker blocks in ShowMessageBox.
    QEventLoop loop;
    int answer = 0;
    Thread worker;
    worker.Start("box-asker", [&] {
        answer = boxes.ShowMessageBox(text, caption, flags);
        // Queued to the loop's thread: even if the worker finishes before loop.exec() starts, the
        // posted quit waits in the queue and ends the loop once it runs.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        return 0;
    });
    loop.exec();
    // Joined only after the loop ends; answer and loop are captured by reference and live until
    // here.
    worker.Join();
    return answer;
}

// The parameter selects the caller: false calls ShowMessageBox on the GUI thread, true goes
// through ShowFromWorker.
class GuiMessageBoxTest : public ::testing::TestWithParam<bool> {};

TEST_P(GuiMessageBoxTest, ShowsTheRequestAndReturnsThePressedButton) {
    const bool fromWorker = GetParam();
    // Example: MB_YESNOCANCEL with an empty caption shows the title "Varevad Uvi" and no icon, and
    // Esc answers IDCANCEL. With MB_OK | MB_ICONINFORMATION, Esc answers IDOK, since Ok is the
    // only button.
    const struct {
        unsigned flags;
        std::string caption;
        QMessageBox::StandardButton press;
        int answer;
        QMessageBox::Icon icon;
        QString title;
    } cases[] = {
        {MB_OK | MB_ICONERROR, "Corvane Varevad Uvi", QMessageBox::Ok, IDOK, QMessageBox::Critical,
         "Corvane Varevad Uvi"},
        {MB_YESNOCANCEL | MB_ICONQUESTION, "NOTE", QMessageBox::No, IDNO, QMessageBox::Question, "NOTE"},
        {MB_YESNOCANCEL | MB_ICONQUESTION, "NOTE", QMessageBox::Yes, IDYES, QMessageBox::Question, "NOTE"},
        {MB_YESNOCANCEL, "", QMessageBox::NoButton, IDCANCEL, QMessageBox::NoIcon, "Varevad Uvi"},
        {MB_OK | MB_ICONEXCLAMATION, "", QMessageBox::Ok, IDOK, QMessageBox::Warning, "Varevad Uvi"},
        {MB_OK | MB_ICONINFORMATION, "NOTE", QMessageBox::NoButton, IDOK, QMessageBox::Information, "NOTE"},
        // Return: Yes, unless the question says No is the safe default (closing while writing).
        {MB_YESNOCANCEL | MB_ICONQUESTION, "NOTE", QMessageBox::Default, IDYES, QMessageBox::Question,
         "NOTE"},
        {MB_YESNOCANCEL | MB_ICONEXCLAMATION | MB_DEFBUTTON2, "NOTE", QMessageBox::Default, IDNO,
         QMessageBox::Warning, "NOTE"},
    };
    CGuiMessageBox service;
    for (const auto& c : cases) {
        // A fresh answerer per case, so seen holds only this case's box and its size must be
        // exactly 1.
        CBoxAnswerer answerer;
        answerer.press = c.press;
        // The request uses CRLF line ends; the shown text is expected with LF only.
        const std::string text = "Read Error #1 \r\n\r\nUnable to read the pager.";
        const int answer = fromWorker ? ShowFromWorker(service, text, c.caption, c.flags)
                                      : service.ShowMessageBox(text, c.caption, c.flags);
        EXPECT_EQ(answer, c.answer) << c.flags;
        ASSERT_EQ(answerer.seen.size(), 1u);
        EXPECT_EQ(answerer.seen[0].title, c.title);
        EXPECT_EQ(answerer.seen[0].text, "Read Error #1 \n\nUnable to read the pager.");
        EXPECT_EQ(answerer.seen[0].icon, c.icon);
        // The masked button type decides the buttons: Yes, No and Cancel for MB_YESNOCANCEL,
        // otherwise Ok alone.
        EXPECT_EQ(answerer.seen[0].buttons, (c.flags & MB_TYPEMASK) == MB_YESNOCANCEL
                                                ? QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel
                                                : QMessageBox::StandardButtons(QMessageBox::Ok));
    }
}

INSTANTIATE_TEST_SUITE_P(GuiAndWorkerThread, GuiMessageBoxTest, ::testing::Bool());

TEST(GuiMessageBox, AReportDoesNotWaitAndShowsLater) {
    CGuiMessageBox service;
    CBoxAnswerer answerer;
    // ReportMessage returns before any box is shown; a single processEvents call is then enough
    // for the box to appear and be recorded with its text.
    service.ReportMessage("buff full");
    EXPECT_TRUE(answerer.seen.empty());
    QCoreApplication::processEvents();
    ASSERT_EQ(answerer.seen.size(), 1u);
    EXPECT_EQ(answerer.seen[0].text, "buff full");
}

TEST(GuiMessageBox, SilencedServiceAnswersWithoutShowing) {
    CGuiMessageBox service;
    CBoxAnswerer answerer;
    // After Silence, both threads get an answer with no box: IDCANCEL for a Yes/No/Cancel request
    // from the worker, IDOK for an OK request on the GUI thread.
    service.Silence();
    EXPECT_EQ(ShowFromWorker(service, "x", "NOTE", MB_YESNOCANCEL), IDCANCEL);
    EXPECT_EQ(service.ShowMessageBox("x", "", MB_OK), IDOK);
    EXPECT_TRUE(answerer.seen.empty());
}

} // namespace
