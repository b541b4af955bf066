/*
 * Runs whole upgrade runs in process for the tests and builds what the simulated pager must hold
 * afterwards. SetUp makes a temporary tree with a demo kit, points the environment at it, speeds
 * up the clock and starts the simulator; TearDown undoes this in reverse. Run and RunTogether wrap
 * each CUpgradeRun around a CRecordingRun, which is both its host and its observer: it answers
 * boxes with the test's answer and records boxes, statuses, progress, commands and the result into
 * a RunOutcome under one mutex. ExpectedFirmware and ExpectedReplacedCodeplug rebuild the images
 * from the demo kit, and Commands reads the simulator's transcript.
 */
#include "tests/run/RunFixture.h"

#include "platform/Clock.h"
#include "platform/Event.h"
#include "run/RunMessages.h"
#include "run/UpgradeRun.h"
#include "serial/SerialDiscovery.h"
#include "tools/demo-kit/DemoKit.h"

#include <cstdlib>
#include <numeric>

namespace runtest {
namespace {

constexpr double kRunBoundMs = 120000; // real time; a run of the small kit takes a few seconds
// Offset of the codeplug image inside the file from MakeCodeplugFile: address a of the image is
// file byte kHeader + a.
constexpr std::size_t kHeader = 48;

} // namespace

void RunTest::SetUp() {
    m_tempDir = std::make_unique<testsupport::TempDir>("corvane-run");
    m_dir = m_tempDir->Path();
    m_samples = m_dir / "Samples";
    // The kit is written fresh for every test, so a Run with another block count rewrites it only
    // for the rest of that test.
    ASSERT_TRUE(demokit::WriteKit(m_samples, kModel, kApplicationBlocks));
    ::setenv("CORVANE_SYSROOT", (m_dir / "root").c_str(), 1);
    ::setenv("CORVANE_SAMPLES_DIR", m_samples.c_str(), 1);
    // Set before the simulator starts, so the simulator and the run share the same speed. TearDown
    // puts it back to 1.
    platform::Clock::SetSpeed(kClockSpeed);

    pagersim::PagerSimOptions options;
    options.sysroot = m_dir / "root";
    // Tty 0 is this fixture's cradle. A second simulator under the same sysroot takes another
    // number, which gives a run two cradles to choose from.
    options.ttyNumber = 0;
    m_sim = std::make_unique<pagersim::PagerSim>(options);
    std::string error;
    ASSERT_TRUE(m_sim->Start(&error)) << error;
}

void RunTest::TearDown() {
    if (m_sim)
        m_sim->Stop();
    // The simulator is stopped first and the temporary tree is removed last, because the simulator
    // lives under m_dir / "root".
    platform::Clock::SetSpeed(1.0);
    ::unsetenv("CORVANE_SYSROOT");
    ::unsetenv("CORVANE_SAMPLES_DIR");
    m_tempDir.reset();
}

namespace {

// The host and observer of a test run: answers the question with the test's answer, picks the
// test's cradle, and records what the run shows and asks.
class CRecordingRun : public CRunHost, public CRunObserver {
public:
    CRecordingRun(RunOutcome& outcome, int answer, int cradle, const std::atomic<int>& ready)
        : m_outcome(outcome), m_answer(answer), m_cradle(cradle), m_ready(ready) {}

    void Follow(const CUpgradeRun* run) { m_run = run; }
    // Wait(ms) in system milliseconds: the test's bound is real time.
    bool WaitReleased() {
        // Scales the real-time bound by the clock speed. At kClockSpeed 10 the wait is given
        // 1,200,000.
        const double ms = kRunBoundMs * platform::Clock::Speed();
        // m_released is a manual-reset event, so a wait that starts after OnRunReleased still
        // returns at once.
        return m_released.Wait(static_cast<std::uint32_t>(ms)) == platform::WAIT_OBJECT_0;
    }

    // Boxes from the run and from its channel (the channel's own reports).
    int Record(const std::string& text, const std::string& caption, unsigned flags) {
        std::lock_guard lock(m_mutex);
        // Each box takes a snapshot of the current status line and the ready flag, so tests can
        // check what was on screen and whether a second run could have started while the box was
        // up.
        Box box{text, caption, flags, false, m_status, m_ready.load()};
        if (m_run)
            box.portOpen = m_run->PortOpen();
        m_outcome.boxes.push_back(box);
        // Only Yes/No/Cancel boxes get the scripted answer. Every other box is acknowledged with
        // OK.
        return (flags & platform::MB_TYPEMASK) == platform::MB_YESNOCANCEL ? m_answer : platform::IDOK;
    }

    int ShowMessage(const std::string& text, const std::string& caption, unsigned flags) override {
        return Record(text, caption, flags);
    }
    void ReportMessage(const std::string& text, const std::string& caption, unsigned flags) override {
        Record(text, caption, flags);
    }
    int ChooseCradle(const CSerInfoArray& ports) override {
        std::lock_guard lock(m_mutex);
        m_outcome.cradlesOffered = static_cast<int>(ports.size());
        // Returns the fixed index whatever was offered. With the default m_cradleChoice of -1,
        // this declines whenever the run asks.
        return m_cradle;
    }

    void OnStatus(const std::string& text) override {
        std::lock_guard lock(m_mutex);
        m_status = text;
        m_outcome.statuses.push_back(text);
    }
    void OnProgress(const std::string& caption, int) override {
        std::lock_guard lock(m_mutex);
        m_outcome.progress.push_back(caption);
    }
    void OnCommand(std::string_view text) override {
        std::lock_guard lock(m_mutex);
        // The time is taken from the accelerated clock, so RunTogether can compare when two runs
        // sent their commands.
        m_outcome.commands.emplace_back(std::string(text), platform::Clock::NowMs());
    }
    void OnRunEnded(RunResult result) override {
        std::lock_guard lock(m_mutex);
        m_outcome.result = result;
    }
    void OnRunReleased() override { m_released.Set(); }

private:
    std::mutex m_mutex;
    RunOutcome& m_outcome;
    const int m_answer;
    const int m_cradle;
    const std::atomic<int>& m_ready;
    std::string m_status = runtext::kStatusStart;
    // Set only while the followed run exists. Follow(nullptr) clears it before the run is
    // destroyed.
    const CUpgradeRun* m_run = nullptr;
    platform::Event m_released{platform::Event::Reset::Manual};
};

} // namespace

RunOutcome RunTest::Run(int answer, int applicationBlocks) {
    // The return value is ignored here, unlike in SetUp.
    if (applicationBlocks != kApplicationBlocks)
        demokit::WriteKit(m_samples, kModel, applicationBlocks);
    RunOutcome outcome;
    CRecordingRun recorder(outcome, answer, m_cradleChoice, m_bReadyToUpgrade);
    // As the view does: no second run until this one and everything it holds are gone.
    m_bReadyToUpgrade = 0;
    {
        CUpgradeRun run(recorder, &recorder, &m_portChoice);
        recorder.Follow(&run);
        run.LoadDefaultFirmware();
        run.StartUpgradeThread();
        // If no thread started, the run has already ended or failed on the calling thread, so
        // RunEnded decides. Otherwise the run has to release its thread within the bound and also
        // report its end.
        outcome.finished = run.ThreadStarted() ? recorder.WaitReleased() : run.RunEnded();
        outcome.finished = outcome.finished && run.RunEnded();
        if (!outcome.finished)
            run.AbortForShutdown();
        // Detaches the recorder so that a late box cannot read PortOpen from a destroyed run.
        recorder.Follow(nullptr);
    }
    m_bReadyToUpgrade = 1;
    outcome.readyAfter = m_bReadyToUpgrade;
    return outcome;
}

std::vector<RunOutcome> RunTest::RunTogether(const std::vector<int>& answers) {
    // Sized up front and never resized, so the references each recorder keeps to outcomes[i] stay
    // valid.
    std::vector<RunOutcome> outcomes(answers.size());
    std::vector<std::unique_ptr<CRecordingRun>> recorders;
    for (std::size_t i = 0; i < answers.size(); ++i)
        recorders.push_back(
            std::make_unique<CRecordingRun>(outcomes[i], answers[i], static_cast<int>(i), m_bReadyToUpgrade));
    {
        std::vector<std::unique_ptr<CUpgradeRun>> runs;
        // Every run is built and loaded before any of them starts, and all are started before any
        // wait, so the runs overlap.
        for (const auto& recorder : recorders) {
            runs.push_back(std::make_unique<CUpgradeRun>(*recorder, recorder.get(), &m_portChoice));
            recorder->Follow(runs.back().get());
            runs.back()->LoadDefaultFirmware();
        }
        for (const auto& run : runs)
            run->StartUpgradeThread();
        // Waits one at a time, so each run gets its own full bound measured from the moment its
        // wait begins.
        for (std::size_t i = 0; i < runs.size(); ++i) {
            RunOutcome& outcome = outcomes[i];
            outcome.finished = runs[i]->ThreadStarted() ? recorders[i]->WaitReleased() : runs[i]->RunEnded();
            outcome.finished = outcome.finished && runs[i]->RunEnded();
        }
        // Aborts happen only after every wait is over, so an aborted run cannot shorten another
        // run's wait.
        for (std::size_t i = 0; i < runs.size(); ++i) {
            if (!outcomes[i].finished)
                runs[i]->AbortForShutdown();
            recorders[i]->Follow(nullptr);
        }
    }
    return outcomes;
}

std::vector<std::uint8_t> RunTest::ExpectedFirmware(int applicationBlocks) const {
    // Bytes the kit does not cover stay 0xFF. The boot range and the application range are copied
    // from FirmwareByte.
    std::vector<std::uint8_t> firmware(pagersim::kFirmwareSize, 0xFF);
    for (std::uint32_t a = 0; a < demokit::kBootBytes; ++a)
        firmware[a] = demokit::FirmwareByte(a);
    // Each application block is 16 bytes. For example, 24 blocks span kApplicationStart to
    // kApplicationStart + 384.
    const std::uint32_t end = demokit::kApplicationStart + static_cast<std::uint32_t>(applicationBlocks) * 16;
    for (std::uint32_t a = demokit::kApplicationStart; a < end; ++a)
        firmware[a] = demokit::FirmwareByte(a);
    return firmware;
}

std::vector<std::uint8_t> RunTest::ExpectedReplacedCodeplug(const std::vector<std::uint8_t>& before) const {
    const std::vector<std::uint8_t> file = demokit::MakeCodeplugFile(kModel);
    std::vector<std::uint8_t> expected = before;
    auto writeBlocks = [&](int first, int last) {
        // Blocks are 64 bytes. Blocks 4..27 cover addresses 256..1791, and blocks 240..245 cover
        // 15360..15743.
        for (int a = first * 64; a < (last + 1) * 64; ++a)
            expected[a] = file[kHeader + a];
    };
    writeBlocks(4, 27);
    writeBlocks(240, 245);
    // Runs after writeBlocks because 0x0110..0x0149 lie in block 4 and their copies at +0x3B00
    // (0x3C10..) lie in block 240. The pager's own bytes at 0x0110..0x0119 and 0x013F..0x0149
    // overwrite what the file put there.
    for (int a = 0x0110; a <= 0x0149; ++a) {
        if (a > 0x0119 && a < 0x013F)
            continue;
        expected[a] = before[a];
        expected[a + 0x3B00] = before[a];
    }
    // The low byte of the sum of 0x0100..0x015E is stored at 0x015F and at its copy 0x3C5F (0x015F
    // + 0x3B00).
    const int sum = std::accumulate(expected.begin() + 0x0100, expected.begin() + 0x015F, 0);
    expected[0x015F] = static_cast<std::uint8_t>(sum);
    expected[0x3C5F] = static_cast<std::uint8_t>(sum);
    return expected;
}

std::vector<std::uint16_t> RunTest::Commands() const {
    std::vector<std::uint16_t> commands;
    for (const pagersim::TranscriptEntry& entry : m_sim->Transcript()) {
        // Only valid frames the pager received that are at least 5 bytes long count. Bytes 1 and 2
        // form the code, so a frame 02 75 70 E5 03 gives 0x7570.
        if (entry.direction == pagersim::Direction::Received && entry.valid && entry.bytes.size() >= 5)
            commands.push_back(static_cast<std::uint16_t>(entry.bytes[1] << 8 | entry.bytes[2]));
    }
    return commands;
}

} // namespace runtest
