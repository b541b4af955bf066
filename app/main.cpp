// The upgrade tool's program.
//
// CORVANE_QUIT_AFTER_FIRST_PAINT, when set, ends the program right after the main window's view was
// painted for the first time, saving a picture of the window first when its value names a PNG
// file (for start-up timing and screenshots).
#include "app/MainFrame.h"
#include "app/UpgradeKitApp.h"
#include "app/UpgradeKitView.h"

#include <QApplication>
#include <QEvent>
#include <QPixmap>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

constexpr const char* kFirstPaintVariable = "CORVANE_QUIT_AFTER_FIRST_PAINT";

class CFirstPaintExit : public QObject {
public:
    CFirstPaintExit(QWidget* window, QString pngPath) : m_window(window), m_pngPath(std::move(pngPath)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            // Queued, so that the paint in progress completes first.
            QTimer::singleShot(0, this, [this] {
                if (!m_pngPath.isEmpty() && !m_window->grab().save(m_pngPath, "PNG"))
                    std::fprintf(stderr, "cannot save %s\n", m_pngPath.toLocal8Bit().constData());
                QApplication::exit(0);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* m_window;
    QString m_pngPath;
    bool m_seen = false;
};

} // namespace

int main(int argc, char** argv) {
    QApplication qtApp(argc, argv);
    CUpgradeKitApp app;
    if (!app.InitInstance())
        return 1;

    std::unique_ptr<CFirstPaintExit> firstPaintExit;
    if (const char* png = std::getenv(kFirstPaintVariable)) {
        firstPaintExit = std::make_unique<CFirstPaintExit>(app.MainFrame(), QString::fromLocal8Bit(png));
        app.MainFrame()->View()->installEventFilter(firstPaintExit.get());
    }
    return app.ExitInstance(QApplication::exec());
}
