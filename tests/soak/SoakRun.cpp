#include "tests/soak/SoakRun.h"

#include "tests/support/RecordingBoxes.h"
#include "upgrade/MainDlg.h"
#include "upgrade/RunFlags.h"

#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <mutex>

namespace soak {

SRunRecord RunOnce(int answer, std::chrono::milliseconds bound) {
    SRunRecord record;
    std::mutex mutex;
    QWidget view;
    g_bReadyToUpgrade = 0;
    auto* dlg = new CMainDlg(nullptr);
    const QPointer<CMainDlg> alive(dlg);

    auto responder = std::make_unique<testsupport::RecordingBoxes>(
        answer, [&](const platform::MessageBoxRequest& request) {
            const std::lock_guard lock(mutex);
            record.boxes.push_back({request.text, request.flags});
        });

    // Called on the worker thread, before the dialog goes away: the port must be closed by then.
    struct SEndWatch : CRunObserver {
        CMainDlg* dlg = nullptr;
        SRunRecord* record = nullptr;
        std::mutex* mutex = nullptr;
        void OnRunEnded(RunResult result) override {
            const std::lock_guard lock(*mutex);
            ++record->endings;
            record->result = result;
            record->portOpenAtEnd = dlg->m_serial.m_bOpen == 1;
        }
    } watch;
    watch.dlg = dlg;
    watch.record = &record;
    watch.mutex = &mutex;

    const auto start = std::chrono::steady_clock::now();
    QEventLoop loop;
    QObject::connect(dlg, &QObject::destroyed, &loop, &QEventLoop::quit);
    QTimer::singleShot(bound, &loop, &QEventLoop::quit);
    dlg->SetRunObserver(&watch);
    dlg->Create(&view);
    dlg->LoadDefaultFirmware();
    dlg->StartUpgradeThread();
    if (alive)
        loop.exec();
    record.wall =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    record.finished = alive.isNull();
    if (alive) {
        alive->AbortForShutdown();
        delete alive.data();
    }
    responder.reset();
    return record;
}

} // namespace soak
