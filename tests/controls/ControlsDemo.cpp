// Shows the status label and the progress bar in each style, with a worker thread driving the
// solid bar and the label as the upgrade run does. With a file name as argument the window is
// saved to that PNG once the worker is done, and the program ends.
#include "controls/FontStatic.h"
#include "controls/ProgressEx.h"
#include "platform/Thread.h"

#include <QApplication>
#include <QPainter>
#include <QWidget>

#include <cstdio>

namespace {

// A 12 by 12 blue tile crossed by a 3-pixel light diagonal from bottom-left to top-right, which
// the bitmap-style bar is given.
QPixmap StripeTile() {
    QPixmap tile(12, 12);
    tile.fill(QColor(40, 120, 200));
    QPainter painter(&tile);
    painter.setPen(QPen(QColor(160, 210, 255), 3));
    painter.drawLine(0, 12, 12, 0);
    return tile;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // An empty path means no screenshot: the window stays up until it is closed.
    const QString screenshot = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();

    QWidget window;
    window.setWindowTitle(QStringLiteral("Controls"));
    window.resize(440, 250);

    platform::StderrMessageBoxes boxes;
    CFontStatic status(boxes, &window);
    status.setGeometry(20, 16, 400, 24);
    status.SetLabelFont(QStringLiteral("Arial"), 18, RGB(0, 0, 0), LABEL_BOLD | LABEL_LEFT);
    status.SetWindowText(QStringLiteral("Start the Upgrade"));

    CFontStatic note(boxes, &window);
    note.setGeometry(20, 48, 400, 44);
    // SetBackground returns the label, so the font can be set in the same statement.
    note.SetBackground(RGB(255, 250, 205))
        .SetLabelFont(QStringLiteral("Arial"), 16, RGB(128, 0, 0), LABEL_ITALIC | LABEL_CENTER);
    note.SetWindowText(
        QStringLiteral("Keep the pager in the cradle & do not unplug the cable until the run has ended"));

    CProgressEx solid(&window);
    solid.setGeometry(20, 104, 400, 24);
    solid.SetStyle(PROGRESSEX_SOLID);
    solid.SetText(QStringLiteral("0%"));
    solid.SetPos(0);

    CProgressEx bitmap(&window);
    bitmap.setGeometry(20, 144, 400, 24);
    // The setters chain; the bar is shown at 35 over white.
    bitmap.SetStyle(PROGRESSEX_BITMAP).SetBitmap(StripeTile()).SetBackColor(RGB(255, 255, 255));
    bitmap.SetPos(35);

    // With no style set, this bar paints in its default style at 70.
    CProgressEx native(&window);
    native.setGeometry(20, 184, 400, 24);
    native.SetPos(70);

    window.show();

    platform::Thread run;
    // The worker calls the solid bar and the status label from off the GUI thread, stepping 0 to
    // 50 with no pause, as a run would.
    run.Start("demo-run", [&] {
        for (int percent = 0; percent <= 50; ++percent) {
            // arg(percent, 2) pads to a width of two, so 5 becomes " 5%" and the text keeps its
            // width until 10.
            solid.SetText(QStringLiteral("%1%").arg(percent, 2));
            solid.SetPos(percent);
        }
        status.SetWindowText(QStringLiteral("Writing Firmware Blocks..."));
        if (!screenshot.isEmpty())
            QMetaObject::invokeMethod(
                &window,
                [&] {
                    const bool saved = window.grab().save(screenshot, "PNG");
                    std::fprintf(stderr, "%s %s\n", saved ? "saved" : "could not save",
                                 qPrintable(screenshot));
                    // The exit code tells whether the PNG was written: 0 saved, 1 not.
                    app.exit(saved ? 0 : 1);
                },
                Qt::QueuedConnection);
        return 0;
    });
    const int result = app.exec();
    // Joined only after the event loop ends, because the worker's lambda holds the window and
    // controls by reference.
    run.Join();
    return result;
}
