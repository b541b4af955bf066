#pragma once
// The main window's view: it shows how to put the pager into its programming mode, checks once a
// second while idle whether the programming cradle is connected, and owns the Upgrade and
// System SetUp commands.
#include "platform/MessageBox.h"
#include "serial/CradlePresence.h"
#include "serial/PortChoice.h"

#include <QBasicTimer>
#include <QWidget>

class QAction;

class CUpgradeKitView : public QWidget {
    Q_OBJECT
public:
    // The view, its dialogs and their runs show their boxes in `boxes`, which outlives them.
    explicit CUpgradeKitView(platform::MessageBoxes& boxes, QWidget* parent = nullptr);
    // Ends a run still on (its dialog holds this view's state) before that state goes.
    ~CUpgradeKitView() override;

    // Once the window exists: a new run may start, first cradle check, then the idle timer.
    void OnInitialUpdate();
    // Starts an upgrade run, or says why it cannot.
    void OnUpgrade();
    // Lets the technician pin the cradle's port.
    void OnSystemSetUp();
    // System SetUp is offered only while a cradle is known to be there.
    void OnUpdateSystemSetUp(QAction& action) const;

    bool IsCradleTimerActive() const { return m_cradleTimer.isActive(); }

    // The application's state, read and written on the GUI thread only (the run reads the port
    // choice on its worker, which the record allows).
    // 1 while no upgrade dialog exists, so that the Upgrade command may start one. The dialog
    // gives it back once it and everything it holds are gone.
    int m_bReadyToUpgrade = 0;
    // 1 while the application believes no cradle is connected: the idle check and the port
    // dialogs set it from their own passes; it gates Upgrade and System SetUp.
    int m_bDeviceMissing = 0;
    // The port choice of System Configuration and Connected Devices, handed to each run.
    platform::MessageBoxes& m_boxes;
    SPortChoice m_portChoice;

Q_SIGNALS:
    // A cradle check has run: the state of the commands may have changed.
    void cradleChecked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void CheckCradle();
    void StartCradleTimer();

    QBasicTimer m_cradleTimer;
    // Set while discovery keeps failing, so that its error is shown once, not on every tick.
    bool m_bDiscoveryFailureShown = false;
    CCradlePresence m_cradlePresence;
};
