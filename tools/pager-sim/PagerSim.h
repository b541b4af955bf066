#pragma once
// A stand-in pager in its cradle, on a pseudo-terminal. The tool opens SlavePath() (or the
// cradle's device link below the sysroot) like the cradle's serial port; the simulator's own
// thread reads the tool's request frames from the master side and answers them as the pager
// does, with device-like timing, injected faults and a transcript of everything.
//
// The master side is never made raw: both sides of a pty share one set of terminal settings, so
// until the tool configures its port it keeps what a freshly plugged USB serial port has
// (9600 bps 8N1, canonical, echo), and a tool that forgets raw mode or the link's settings is
// caught. The settings are read when the first byte arrives and kept in the transcript.
//
// Answers: well-formed frames the pager cannot honour (bad checksum, unknown command, command out
// of its phase) are refused with 02 80 15 95 03 and recorded as violations; bytes that form no
// frame are recorded and not answered.
//
// All calls are thread-safe; the simulator's thread runs between Start and Stop.
#include "platform/Thread.h"
#include "tools/pager-sim/FaultRule.h"
#include "tools/pager-sim/PagerModel.h"
#include "tools/pager-sim/RequestParser.h"
#include "tools/pager-sim/TerminalSettings.h"
#include "tools/pager-sim/Transcript.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pagersim {

struct PagerSimOptions {
    std::uint32_t answerDelayMs = 2; // before every answer
    std::uint32_t eraseMs = 300;     // an erase (0x63, 0x64) takes this long before its acknowledge
    bool wireRate = false;           // pace the answers at 57600 bps, 11 bits per byte
    // A frame whose bytes stop coming for this long is dropped as incomplete.
    std::uint32_t frameTimeoutMs = 1000;
    // The run counts as ended this long after the end-update acknowledge when nothing follows.
    std::uint32_t endUpdateQuietMs = 10000;
    // With a sysroot, Start lays out the cradle tree of ttyUSB<ttyNumber> below it (see
    // CradleTree.h) and Stop or Unplug removes it.
    std::filesystem::path sysroot;
    int ttyNumber = 0;
    // The port starts as a terminal program with flow control may leave it: CRTSCTS, IXOFF,
    // INPCK, PARMRK and speed 0 (B0). Any of them still set when the first byte arrives is a
    // violation.
    bool dirtyPort = false;
    // Answers reach the tool the way a USB bridge hands them over: the bytes leave the pager at
    // the line's rate, the bridge collects them and sends a transfer of at most kUsbTransferMax
    // bytes once bridgeTimeoutUs pass without a byte (or the transfer is full), on the next 1 ms
    // USB frame, and the host takes up to jitterUs longer to pass it on. These spans are real
    // time, like the wire, whatever the clock's speed.
    bool usbDelivery = false;
    std::uint32_t bridgeTimeoutUs = 500;
    std::uint32_t pauseInsideUs = 0; // the pager pauses this long in the middle of every answer
    std::uint32_t jitterUs = 0;
    std::uint32_t jitterSeed = 1;
};

inline constexpr std::size_t kUsbTransferMax = 256;

// How the cradle goes when it is pulled: the bridge first drops what the tool writes (on a real
// port the writes may also fail), then the tty hangs up, then its device node goes.
struct UnplugPlan {
    std::uint32_t vanishMs = 0;     // writes are swallowed and nothing answered this long first
    std::uint32_t nodeLingerMs = 0; // the device node outlives the hang-up this long
    // Plugged in again at once while the tool still holds the old port: the kernel gives it the
    // next number, ttyUSB<n+1>, with a new tree.
    bool replug = false;
};

class PagerSim {
public:
    explicit PagerSim(PagerSimOptions options = {});
    ~PagerSim();
    PagerSim(const PagerSim&) = delete;
    PagerSim& operator=(const PagerSim&) = delete;

    // Opens the pty, lays out the cradle tree when asked and starts the thread. False, with the
    // reason in `error`, when something of that fails.
    bool Start(std::string* error = nullptr);
    // Stops the thread, closes the pty and removes the cradle tree. Idempotent.
    void Stop();
    // Pulls the cradle: closes the pty (the tool sees a hang-up) and removes the cradle tree.
    void Unplug();
    // Pulls the cradle along the plan's timeline; returns when the last step is done. The spans
    // are system milliseconds.
    void Unplug(const UnplugPlan& plan);

    std::string SlavePath() const;
    // The cradle's device link below the sysroot, or the slave path without a sysroot.
    std::string DevicePath() const;

    // The pager's state; settable before and during a run.
    void SetFirmwareVersion(const Version& version);
    void SetCodeplugVersion(const Version& version);
    bool SetModelCode(std::string_view code);                 // exactly 8 characters
    bool SetCodeplug(const std::vector<std::uint8_t>& image); // exactly 16384 bytes
    void SetAnswerDelayMs(std::uint32_t ms);
    void SetEraseMs(std::uint32_t ms);

    // Adds a fault rule; returns its index for FiredCount.
    std::size_t AddRule(const FaultRule& rule);
    std::uint32_t FiredCount(std::size_t rule) const;

    std::vector<TranscriptEntry> Transcript() const;
    std::string TranscriptText() const;
    // Every violation recorded so far, in order.
    std::vector<std::string> Violations() const;
    // The terminal settings found when the first byte arrived.
    std::optional<TerminalSettings> Terminal() const;

    std::vector<std::uint8_t> Firmware() const; // 128 KiB
    std::vector<std::uint8_t> Codeplug() const; // 16 KiB
    Version FirmwareVersion() const;
    Version CodeplugVersion() const;
    FirmwarePhase Phase() const;

    // Well-formed frames received with a good checksum, by group and command.
    std::uint32_t CommandCount(std::uint8_t group, std::uint8_t command) const;
    // Blocks until CommandCount(group, command) reaches `count` or `timeoutMs` system
    // milliseconds pass (platform::INFINITE: no limit); false on time-out or Stop.
    bool WaitForCommand(std::uint8_t group, std::uint8_t command, std::uint32_t count,
                        std::uint32_t timeoutMs);

    // A run has ended: the closing command 0x72 was answered, or the end-update command 0x61 was
    // answered and no frame followed within endUpdateQuietMs.
    bool RunEnded() const;
    // Blocks until RunEnded() or time-out; false on time-out or Stop.
    bool WaitForRunEnd(std::uint32_t timeoutMs);

private:
    struct Outgoing {
        std::vector<std::uint8_t> bytes;
        std::string meaning;
        bool valid = true;
        bool faulted = false; // a fault rule changed it: a resend before it is no violation
        std::uint64_t dueMs = 0;
        std::optional<std::uint32_t> gapMs; // due this long after the previous item went out
        bool endsRun = false;
        bool endsUpdate = false;
        std::uint64_t startMs = 0;
        std::size_t written = 0;
        bool started = false;
        // USB delivery: the end of each transfer in bytes and when it reaches the tool.
        std::vector<std::pair<std::size_t, std::uint64_t>> transfers;
    };
    enum class PlugStep { None, Vanish, HangUp, RemoveNode, Replug };
    struct RuleState {
        FaultRule rule;
        std::uint32_t seen = 0;
        std::uint32_t fired = 0;
    };

    int Run();
    // Opens the pty and the wake pipe and lays out the cradle tree; the reason when it fails.
    std::string OpenLocked();
    // Opens a new pty and lays out the cradle tree of ttyUSB<m_ttyNumber>.
    std::string PlugInLocked();
    // The following helpers run on the simulator's thread with m_mutex held.
    void ReadInput(std::uint64_t now);
    void HandleItem(const ParsedInput& item, std::uint64_t now);
    void HandleFrame(const RequestFrame& frame, std::uint64_t now);
    RuleState* FiringRule(const FrameFacts& facts);
    void Queue(Outgoing item);
    // Writes what is due; returns the time of the next output step or 0 when nothing waits.
    std::uint64_t WriteOutput(std::uint64_t now, bool& wantWrite);
    void CloseLocked();
    // Takes the plug step asked for, on the simulator's thread.
    void PlugStepLocked(std::uint64_t now);
    void RequestPlugStep(PlugStep step);
    // When each USB transfer of an answer starting now reaches the tool.
    void PlanTransfers(Outgoing& item, std::uint64_t now);
    void Wake();
    void Note(std::uint64_t now, std::string meaning, std::vector<std::string> violations = {});
    void Record(TranscriptEntry entry);

    const PagerSimOptions m_options;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    PagerModel m_model;
    std::vector<RuleState> m_rules;
    std::vector<TranscriptEntry> m_transcript;
    std::vector<std::string> m_violations;
    std::optional<TerminalSettings> m_terminal;
    std::map<std::uint16_t, std::uint32_t> m_counts; // group << 8 | command
    std::deque<Outgoing> m_queue;
    RequestParser m_parser;
    std::uint32_t m_answerDelayMs;
    std::uint64_t m_lastInputMs = 0;
    std::uint64_t m_quietDeadlineMs = 0; // end-update quiet period, 0 when none runs
    bool m_runEnded = false;
    bool m_stopping = false;
    bool m_unplugged = false;
    bool m_treeCreated = false;
    bool m_vanishing = false;
    PlugStep m_plugStep = PlugStep::None;
    int m_ttyNumber = 0;
    std::uint64_t m_jitterState = 1;
    int m_master = -1;
    int m_slave = -1;
    int m_wakeRead = -1;
    int m_wakeWrite = -1;
    std::string m_slavePath;
    platform::Thread m_thread;
};

} // namespace pagersim
