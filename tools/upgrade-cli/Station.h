#pragma once
// The bench station's runs going at once: each started on its own cradle, waited for together,
// and counted and journalled as it ends. Ctrl-C stops every run (while any pager is being
// written: a second one within 5 s) and closes every port.
#include "tools/upgrade-cli/CliOptions.h"
#include "tools/upgrade-cli/CradleList.h"
#include "tools/upgrade-cli/InterruptSignal.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace cli {

class CStationOutput;
class CStationRun;
struct JournalTarget;

struct StationTally {
    int succeeded = 0;
    int failed = 0;
    int stopped = 0;
    bool interrupted = false; // the technician stopped the station

    // "Cradles: N succeeded, M failed, K stopped."
    std::string Text() const;
};

class CStation {
public:
    CStation(CodeplugChoice codeplug, std::string logFile, CStationOutput& output,
             const CInterruptSignal& interrupt, JournalTarget& journal);
    // Runs readied and never started are dropped; a run still going is stopped without a word
    // (Wait concludes every run that was started).
    ~CStation();
    CStation(const CStation&) = delete;
    CStation& operator=(const CStation&) = delete;

    // Readies a run on `cradle`, shown on the output's row `row`, and opens its transcript. False,
    // with the reason in `error`, when the transcript cannot be opened: nothing is readied then.
    bool Add(const CradleInfo& cradle, int row, std::string* error);
    // Starts every run readied, unless the technician has already stopped the station.
    void StartAdded();
    // A cradle whose run could not be readied: its row says why, and it counts as failed.
    void Refuse(int row, const std::string& reason);
    // Whether the run shown on `row` is still going.
    bool Running(int row) const;

    // Waits until every run has ended, or with `untilMs` (platform::Clock::NowMs) until then.
    // Runs that end meanwhile are concluded. True when the technician stopped the station: every
    // run has been stopped and concluded then.
    bool Wait(std::optional<std::uint64_t> untilMs = std::nullopt);
    const StationTally& Tally() const { return m_tally; }

private:
    // The technician asked to stop: true when it stops the runs (see CStopConfirmation).
    bool StopRequested();
    void Stop();
    // Joins the run, counts it and appends it to the journal.
    void Conclude(CStationRun& run, bool interrupted);

    const CodeplugChoice m_codeplug;
    const std::string m_logFile;
    CStationOutput& m_output;
    const CInterruptSignal& m_interrupt;
    JournalTarget& m_journal;
    CStopConfirmation m_confirmation;
    std::vector<std::unique_ptr<CStationRun>> m_runs; // readied or going; concluded ones leave
    StationTally m_tally;
};

} // namespace cli
