#pragma once
// A whole upgrade run in process: the run against the pager simulator on a pty, found through a
// private device tree, with a demo kit as the Samples folder, an accelerated clock and a scripted
// host in place of the message boxes and the cradle choice.
#include "platform/MessageBox.h"
#include "run/RunObserver.h"
#include "serial/PortChoice.h"
#include "tests/support/TempDir.h"
#include "tools/pager-sim/PagerSim.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace runtest {

inline constexpr const char* kModel = "VP100US1";
inline constexpr int kApplicationBlocks = 24;
// Fast enough for dozens of runs, slow enough that a 2000 ms wait (200 ms real) survives a busy
// machine and the sanitizer builds.
inline constexpr double kClockSpeed = 10.0;

struct Box {
    std::string text;
    std::string caption;
    unsigned flags = 0;
    bool portOpen = false; // the run's port was still open when the box came
    std::string status;    // the status line at that moment
    int ready = 0;         // the fixture's m_bReadyToUpgrade at that moment
};

struct RunOutcome {
    bool finished = false; // the run ended and released its thread within the bound
    std::vector<Box> boxes;
    std::vector<std::string> statuses; // every status text the run showed, in order
    std::vector<std::string> progress; // every progress caption, in order
    // Every command the run sent, with the system time it was sent at.
    std::vector<std::pair<std::string, std::uint64_t>> commands;
    int readyAfter = 0;              // the fixture's m_bReadyToUpgrade after the run
    int cradlesOffered = 0;          // the cradles the run asked to choose among (0: it did not ask)
    std::optional<RunResult> result; // as the run reported its end
};

class RunTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs one upgrade, answering the preserve question with `answer`.
    RunOutcome Run(int answer = platform::IDYES, int applicationBlocks = kApplicationBlocks);

    // Runs one upgrade per entry of `answers` at the same time in this process, run i answering
    // the preserve question with answers[i] and choosing cradle i when asked.
    std::vector<RunOutcome> RunTogether(const std::vector<int>& answers);

    // The codeplug the run must leave in the pager on the replace path.
    std::vector<std::uint8_t> ExpectedReplacedCodeplug(const std::vector<std::uint8_t>& before) const;
    // The firmware the run must leave in the pager after a firmware part.
    std::vector<std::uint8_t> ExpectedFirmware(int applicationBlocks = kApplicationBlocks) const;
    // Commands (group << 8 | command) received by the simulator, in order.
    std::vector<std::uint16_t> Commands() const;

    std::unique_ptr<testsupport::TempDir> m_tempDir;
    std::filesystem::path m_dir;
    std::filesystem::path m_samples;
    std::unique_ptr<pagersim::PagerSim> m_sim;
    int m_cradleChoice = -1;  // the answer when the run asks which cradle (-1: cancel)
    SPortChoice m_portChoice; // handed to every run, as the view hands its own
    // As the view keeps it: 0 from a run's start until the run and all it holds are gone.
    std::atomic<int> m_bReadyToUpgrade{0};
};

} // namespace runtest
