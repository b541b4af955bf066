#pragma once
// One run of the bench station: the engine on one cradle, on its own link, port and port choice,
// the preserve question answered from --codeplug, everything shown on the cradle's row.
#include "run/RunHost.h"
#include "run/UpgradeRun.h"
#include "serial/PortChoice.h"
#include "tools/upgrade-cli/CliOptions.h"
#include "tools/upgrade-cli/CradleList.h"
#include "tools/upgrade-cli/RunFollower.h"
#include "tools/upgrade-cli/RunLog.h"

#include <atomic>
#include <memory>
#include <string>

namespace cli {

class CStationOutput;

// The transcript file of one cradle: `logFile` with the port before its extension
// (run.log -> run-ttyUSB0.log).
std::string StationLogPath(const std::string& logFile, const std::string& port);

class CStationRun final : public CRunFollower, public CRunHost {
public:
    // The run on `cradle`, shown on the output's row `row`.
    CStationRun(const CradleInfo& cradle, CodeplugChoice codeplug, CStationOutput& output, int row);
    ~CStationRun() override;
    CStationRun(const CStationRun&) = delete;
    CStationRun& operator=(const CStationRun&) = delete;

    CRunLog& Log() { return m_log; }
    int Row() const { return m_row; }
    bool Started() const { return m_run != nullptr; }
    bool Joined() const { return m_joined; }
    bool IsWritingPager() const { return m_run && m_run->IsWritingPager(); }

    void Start();
    void RequestStop();
    // Joins the run's thread and says on the row how it ended; returns the exit code of the run
    // alone. `interrupted`: the technician stopped it before it had ended.
    int Finish(bool interrupted);

    // --- the run's host ---
    int ShowMessage(const std::string& text, const std::string& caption, unsigned flags) override;
    // The channel's own reports ("buff full"): noted on the row, the run goes on.
    void ReportMessage(const std::string& text, const std::string& caption, unsigned flags) override;
    int ChooseCradle(const CSerInfoArray&) override { return -1; }

    void OnProgressShown(bool shown) override;

private:
    void ShowStatus(const std::string& text) override;
    void ShowProgress(int percent) override;
    void ShowFact(const char* key, const std::string& value, const std::string& line) override;
    int Outcome(bool interrupted);

    const CradleInfo m_cradle;
    const CodeplugChoice m_codeplug;
    CStationOutput& m_output;
    const int m_row;
    CRunLog m_log; // the follower's: it is written only once the run has started
    SPortChoice m_choice;
    std::string m_lastMessage;
    std::unique_ptr<CUpgradeRun> m_run;
    bool m_joined = false;
    int m_exitCode = 0;
};

} // namespace cli
