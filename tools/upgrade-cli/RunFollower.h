#pragma once
// What both runners do with a run's events, the single run and each run of the bench station:
// every event goes into the transcript and the run's record, what is learnt about the pager is
// logged and shown once, and the run's last call wakes the waiting thread through a pipe. The
// runner decides only how status texts, progress and pager facts look.
#include "run/RunObserver.h"
#include "run/RunRecord.h"

#include <atomic>
#include <optional>
#include <string>

namespace cli {

class CRunLog;

class CRunFollower : public CRunObserver {
public:
    explicit CRunFollower(CRunLog& log);
    ~CRunFollower() override;
    CRunFollower(const CRunFollower&) = delete;
    CRunFollower& operator=(const CRunFollower&) = delete;

    const CRunRecorder& Recorder() const { return m_recorder; }
    void SetUsbSerial(const std::string& serial) { m_recorder.SetUsbSerial(serial); }
    // Readable once the run has let go of its thread; -1 when no pipe could be made.
    int ReleasedFd() const { return m_releasedPipe[0]; }
    bool HasPipe() const { return m_releasedPipe[0] >= 0; }
    bool Released() const { return m_released.load(); }
    // How the run ended; nothing before it has.
    std::optional<RunResult> Result() const;

    // --- the run's events (its worker thread) ---
    void OnStatus(const std::string& text) final;
    void OnProgress(const std::string& caption, int position) final;
    void OnCommand(std::string_view text) override;
    void OnPortOpened(const std::string& portName) final;
    void OnPortNotOpened(const std::string& portName) final;
    void OnFirmwareVersion(const PagerVersion& version) final;
    void OnPathDecided(bool firmwareSkipped, bool replaceCodeplug) override;
    void OnFirmwareWritten() final;
    void OnPagerCodeplug(std::span<const std::uint8_t> bytes, const std::string& modelCode) final;
    void OnCodeplugVersion(const PagerVersion& version) final;
    void OnCodeplugWritten() final;
    void OnMessage(const std::string& text, const std::string& caption) final;
    void OnLinkTrouble(bool cradleDisconnected, std::uint32_t lostReads) final;
    void OnRunEnded(RunResult result) final;
    void OnRunReleased() final;

protected:
    CRunLog& Log() const { return m_log; }
    virtual void ShowStatus(const std::string& text) = 0;
    virtual void ShowProgress(int percent) = 0;
    // One thing learnt about the pager: `key` ("model", "firmware", "codeplug"), its value, and the
    // line that says it.
    virtual void ShowFact(const char* key, const std::string& value, const std::string& line) = 0;

private:
    void Fact(const char* key, const std::string& value, const std::string& line);

    CRunLog& m_log;
    CRunRecorder m_recorder;
    // A plain int, so that the atomic is lock-free with every compiler (no libatomic).
    static constexpr int kNoResult = -1;
    std::atomic<int> m_result{kNoResult};
    std::atomic<bool> m_released{false};
    int m_releasedPipe[2] = {-1, -1};
};

} // namespace cli
