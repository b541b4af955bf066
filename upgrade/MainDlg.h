#pragma once
// The upgrade dialog: one per upgrade run. It shows the kit's versions, a status line and a
// progress bar over the run it owns: the run's status and progress come to the controls as queued
// calls, its questions as message boxes modal on the dialog and the Connected Devices dialog.
#include "controls/FontStatic.h"
#include "controls/ProgressEx.h"
#include "run/PendingAnswers.h"
#include "run/RunHost.h"
#include "run/RunObserver.h"
#include "run/UpgradeRun.h"

#include <QFont>
#include <QLineEdit>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class QLabel;

class CMainDlg : public QWidget, private CRunHost, private CRunObserver {
    Q_OBJECT
public:
    static constexpr int IDD_MAINDLG = 323;

    // The application's port choice, its "no cradle connected" flag and its "ready to upgrade"
    // flag outlive the dialog: the run connects by the choice, the dialog's initialisation sets
    // the cradle flag from its own pass, and the dialog's end gives the ready flag back.
    // The dialog shows its boxes, and the run's, in `boxes`, which outlives it.
    CMainDlg(platform::MessageBoxes& boxes, SPortChoice& portChoice, int& deviceMissing, int& readyToUpgrade,
             QWidget* parent = nullptr);
    // The status line's font height for a dialog window of this height in pixels.
    static int StatusFontSize(int dialogHeightPx);
    // Ends the run (waiting for its thread) before the dialog goes; only then may a new run start.
    ~CMainDlg() override;

    // Builds the dialog's controls as a child window of `parent` (the view) and initialises them.
    bool Create(QWidget* parent);
    // Reads the kit's firmware file into the run's block table (before the run).
    void LoadDefaultFirmware() { m_run->LoadDefaultFirmware(); }
    // Starts the run's worker thread.
    void StartUpgradeThread() { m_run->StartUpgradeThread(); }
    // True while a run is between its first erase and its last write: closing the program then
    // may leave the pager unusable.
    bool IsWritingPager() const { return m_run->IsWritingPager(); }
    // Tells the run to stop at its next exchange without waiting for it (any thread, also from
    // within a box the run waits for, which is then answered Cancel).
    void RequestAbort() { m_run->RequestAbort(); }
    // Ends a running run at once (the program is closing): returns when the run's thread has ended
    // and its port is closed. The dialog is released once the events are served again.
    void AbortForShutdown() { m_run->AbortForShutdown(); }
    // Follows the run as well (set before the run starts; not owned). Called on the run's thread.
    void SetRunObserver(CRunObserver* observer) { m_pObserver = observer; }
    // True once the run has ended.
    bool RunEnded() const { return m_run->RunEnded(); }
    const CUpgradeRun& Run() const { return *m_run; }

    CProgressEx m_progress;
    QLineEdit m_editFwVersion;
    QString m_strFwVersion;
    QLineEdit m_editCpVersion;
    QString m_strCpVersion;
    CFontStatic m_status;
    QFont m_fontStatus;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void OnInitDialog();
    void LayOutTemplate();
    // Runs `call` on the dialog's thread once it serves its events; the caller does not wait.
    void Post(std::function<void()> call);

    // The host: the run's questions (its worker thread).
    int ShowMessage(const std::string& text, const std::string& caption, unsigned flags) override;
    void ReportMessage(const std::string& text, const std::string& caption, unsigned flags) override;
    int ChooseCradle(const CSerInfoArray& ports) override;
    void CancelQuestions() override { m_answers.Cancel(); }

    // The observer: the controls follow the run; the outside observer sees all.
    void OnStatus(const std::string& text) override;
    void OnProgress(const std::string& caption, int position) override;
    void OnProgressShown(bool shown) override;
    void OnCommand(std::string_view text) override;
    void OnPortOpened(const std::string& portName) override;
    void OnFirmwareVersion(const PagerVersion& version) override;
    void OnPathDecided(bool firmwareSkipped, bool replaceCodeplug) override;
    void OnFirmwareWritten() override;
    void OnPagerCodeplug(std::span<const std::uint8_t> bytes, const std::string& modelCode) override;
    void OnCodeplugVersion(const PagerVersion& version) override;
    void OnCodeplugWritten() override;
    void OnMessage(const std::string& text, const std::string& caption) override;
    void OnLinkTrouble(bool cradleDisconnected, std::uint32_t lostReads) override;
    void OnRunEnded(RunResult result) override;
    void OnRunReleased() override;

    QLabel* m_picture = nullptr;
    CRunObserver* m_pObserver = nullptr;
    platform::MessageBoxes& m_boxes;
    SPortChoice& m_portChoice;
    int& m_bDeviceMissing;
    int& m_bReadyToUpgrade;
    CPendingAnswers m_answers;
    std::unique_ptr<CUpgradeRun> m_run;
};
