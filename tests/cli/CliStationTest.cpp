// The bench station (--all): several cradles in one device tree, each with its own simulated
// pager, run at once by one runner process.
#include "platform/Clock.h"
#include "tests/cli/CliProcess.h"
#include "tests/support/TempDir.h"
#include "tools/demo-kit/DemoKit.h"
#include "tools/pager-sim/PagerSim.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using clitest::CliResult;

namespace {

constexpr const char* kModel = "VP100US1";
constexpr int kApplicationBlocks = 4;
constexpr std::uint8_t kFirmwareGroup = 0x75;
constexpr std::uint8_t kBlockWrite = 0x62;
constexpr std::uint8_t kVersionRead = 0x70;
constexpr int kChildBoundMs = 120000;
constexpr const char* kNextRoundPrompt = "Put the next pagers in the cradles and press Enter";

std::size_t ReceivedFrames(const pagersim::PagerSim& sim) {
    std::size_t count = 0;
    for (const auto& entry : sim.Transcript())
        count += entry.direction == pagersim::Direction::Received ? 1 : 0;
    return count;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

int LineCount(const std::string& text) {
    std::istringstream lines(text);
    int count = 0;
    for (std::string line; std::getline(lines, line);)
        ++count;
    return count;
}

// A run's journal line is written once it has ended and been counted.
bool WaitForJournalLines(const fs::path& journal, int count) {
    const std::uint64_t deadline = platform::Clock::NowMs() + kChildBoundMs;
    while (LineCount(ReadFile(journal)) < count) {
        if (platform::Clock::NowMs() > deadline)
            return false;
        platform::Clock::Sleep(20);
    }
    return true;
}

// Off a terminal every line on stdout names its cradle, but the tally.
void ExpectOnlyCradleLines(const std::string& out) {
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        EXPECT_TRUE(line.starts_with("ttyUSB") || line.starts_with("Cradles: ")) << line;
}

// Nothing holds the simulator's port any more.
void ExpectPortFree(const pagersim::PagerSim& sim) {
    const int fd = ::open(sim.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    ::close(fd);
}

// The firmware a pager holds after the demo kit's firmware was written whole.
std::vector<std::uint8_t> KitFirmware() {
    std::vector<std::uint8_t> firmware(pagersim::kFirmwareSize, 0xFF);
    for (std::uint32_t a = 0; a < demokit::kBootBytes; ++a)
        firmware[a] = demokit::FirmwareByte(a);
    for (std::uint32_t a = demokit::kApplicationStart;
         a < demokit::kApplicationStart + kApplicationBlocks * 16; ++a)
        firmware[a] = demokit::FirmwareByte(a);
    return firmware;
}

class StationTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_tempDir = std::make_unique<testsupport::TempDir>("corvane-station");
        m_dir = m_tempDir->Path();
        ::chmod(m_dir.c_str(), 0755);
        ASSERT_TRUE(demokit::WriteKit(m_dir / "Samples", kModel, kApplicationBlocks));
    }
    void TearDown() override {
        for (auto& sim : m_sims)
            sim->Stop();
        m_tempDir.reset();
    }
    pagersim::PagerSim& StartSim(int ttyNumber) {
        pagersim::PagerSimOptions options;
        options.sysroot = m_dir / "root";
        options.ttyNumber = ttyNumber;
        m_sims.push_back(std::make_unique<pagersim::PagerSim>(options));
        std::string error;
        EXPECT_TRUE(m_sims.back()->Start(&error)) << error;
        return *m_sims.back();
    }
    std::vector<std::string> Env() const {
        return {"CORVANE_SYSROOT=" + (m_dir / "root").string(),
                "CORVANE_SAMPLES_DIR=" + (m_dir / "Samples").string()};
    }
    std::unique_ptr<testsupport::TempDir> m_tempDir;
    fs::path m_dir;
    std::vector<std::unique_ptr<pagersim::PagerSim>> m_sims;
};

// One refusing pager and one pulled cradle end their own runs; the third pager is written whole.
TEST_F(StationTest, FailuresEndOnlyTheirOwnRun) {
    pagersim::PagerSim& good = StartSim(0);
    pagersim::PagerSim& refusing = StartSim(1);
    pagersim::PagerSim& pulled = StartSim(2);
    pagersim::FaultRule refuse; // every application block write refused
    refuse.group = kFirmwareGroup;
    refuse.command = kBlockWrite;
    refuse.bootBlock = false;
    refuse.count = 0;
    refusing.AddRule(refuse);
    const fs::path journal = m_dir / "runs.jsonl";
    const fs::path log = m_dir / "run.log";

    clitest::CliProcess cli;
    ASSERT_TRUE(cli.Start(
        CORVANE_CLI_PATH,
        {"--all", "--codeplug", "keep", "--journal", journal.string(), "--log", log.string()}, Env(), m_dir));
    ASSERT_TRUE(pulled.WaitForCommand(kFirmwareGroup, kBlockWrite, 2, kChildBoundMs));
    pulled.Unplug();
    const CliResult result = cli.Finish(kChildBoundMs);

    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
    EXPECT_TRUE(good.Firmware() == KitFirmware());
    EXPECT_TRUE(good.Violations().empty());
    for (const char* line :
         {"ttyUSB0: NOTE: Pager has been successfully programmed",
          "ttyUSB1: corvane-upgrade-cli: Write Error #18:", "ttyUSB2: Cradle disconnected!",
          "ttyUSB2: Updating firmware to pager...", "(the cradle was disconnected during the run)\n"})
        EXPECT_NE(result.out.find(line), std::string::npos) << line << "\n" << result.out;
    EXPECT_TRUE(result.out.ends_with("Cradles: 1 succeeded, 2 failed, 0 stopped.\n")) << result.out;
    ExpectOnlyCradleLines(result.out); // each line whole
    EXPECT_EQ(LineCount(ReadFile(journal)), 3);
    for (const char* port : {"ttyUSB0", "ttyUSB1", "ttyUSB2"})
        EXPECT_NE(ReadFile(m_dir / (std::string("run-") + port + ".log")).find("cradle " + std::string(port)),
                  std::string::npos)
            << port;
}

// Refused before anything is sent, with a clear message.
TEST_F(StationTest, RefusedRoundsSendNothing) {
    const struct {
        const char* name;
        bool cradle;
        std::vector<std::string> args;
        int exitCode;
        const char* message;
    } cases[] = {
        {"no cradle", false, {"--all", "--codeplug", "keep"}, 1, "no cradle found"},
        {"no --codeplug", true, {"--all"}, 2, "give --codeplug keep|default"},
        {"with --port", true, {"--all", "--codeplug", "keep", "--port", "ttyUSB0"}, 2, "--all takes only"},
        {"--loop without a terminal", true, {"--all", "--loop", "--codeplug", "keep"}, 2, "needs a terminal"},
        {"--watch without --codeplug", true, {"--watch"}, 2, "give --codeplug keep|default"},
        {"--watch with --loop", true, {"--watch", "--loop", "--codeplug", "keep"}, 2, "exclude one another"},
    };
    fs::create_directories(m_dir / "root" / "sys" / "class" / "tty"); // a bench without cradles
    for (const auto& c : cases) {
        if (c.cradle && m_sims.empty())
            StartSim(0);
        const CliResult result = clitest::RunCli(CORVANE_CLI_PATH, c.args, Env(), m_dir);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.name << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << c.name << result.err;
        if (!m_sims.empty()) {
            EXPECT_EQ(ReceivedFrames(*m_sims.front()), 0u) << c.name;
        }
    }
}

// Ctrl-C while pagers are written: the first warns, the second stops every run and the tally
// still comes.
TEST_F(StationTest, InterruptStopsEveryRunAndPrintsTheTally) {
    for (int tty = 0; tty < 2; ++tty)
        StartSim(tty);
    clitest::CliProcess cli;
    ASSERT_TRUE(cli.Start(CORVANE_CLI_PATH, {"--all", "--codeplug", "keep"}, Env(), m_dir));
    for (auto& sim : m_sims)
        ASSERT_TRUE(sim->WaitForCommand(kFirmwareGroup, kBlockWrite, 1, kChildBoundMs));
    cli.Signal(SIGINT);
    ASSERT_TRUE(cli.WaitForOutput("Press Ctrl-C again within 5 s", kChildBoundMs, true));
    cli.Signal(SIGINT);
    const CliResult result = cli.Finish(kChildBoundMs);

    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.exitCode, 3) << result.out << result.err;
    EXPECT_TRUE(result.out.ends_with("Cradles: 0 succeeded, 0 failed, 2 stopped.\n")) << result.out;
    for (auto& sim : m_sims) {
        for (const auto& entry : sim->Transcript())
            if (entry.direction == pagersim::Direction::Received) {
                EXPECT_TRUE(entry.valid) << entry.meaning;
            }
        ExpectPortFree(*sim); // nothing holds it after the round
    }
}

// A cradle that another program holds is reported on its row; the other cradle's run goes on.
TEST_F(StationTest, HeldCradleIsReportedAndTheOthersGoOn) {
    pagersim::PagerSim& good = StartSim(0);
    pagersim::PagerSim& held = StartSim(1);
    const int holder = ::open(held.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);

    const CliResult result = clitest::RunCli(CORVANE_CLI_PATH, {"--all", "--codeplug", "keep"}, Env(), m_dir);
    ::close(holder);

    EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
    EXPECT_NE(result.out.find("ttyUSB1: cannot open "), std::string::npos) << result.out;
    EXPECT_TRUE(good.Firmware() == KitFirmware());
    EXPECT_EQ(ReceivedFrames(held), 0u);
    EXPECT_TRUE(result.out.ends_with("Cradles: 1 succeeded, 1 failed, 0 stopped.\n")) << result.out;
}

// --all --loop: Enter starts the next round on the cradles present then; the tally counts every
// round's runs, and the prompt stays off the cradles' lines.
TEST_F(StationTest, LoopRunsARoundPerEnterOnTheCradlesPresentThen) {
    StartSim(0);
    pagersim::PagerSim& leaving = StartSim(1);
    const fs::path journal = m_dir / "runs.jsonl";
    clitest::CliProcess cli;
    ASSERT_TRUE(cli.Start(CORVANE_CLI_PATH,
                          {"--all", "--loop", "--codeplug", "keep", "--journal", journal.string()}, Env(),
                          m_dir, -1, {.terminalInput = true}));
    ASSERT_TRUE(cli.WaitForOutput(kNextRoundPrompt, kChildBoundMs, true));
    // The next pager in the first cradle; the second cradle is taken away.
    leaving.Unplug();
    m_sims.front()->Unplug();
    pagersim::PagerSim& next = StartSim(0);
    cli.Type("\n");
    ASSERT_TRUE(WaitForJournalLines(journal, 3));
    cli.Type("\x04");

    const CliResult result = cli.Finish(kChildBoundMs);

    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_TRUE(next.Firmware() == KitFirmware());
    EXPECT_TRUE(result.out.ends_with("Cradles: 3 succeeded, 0 failed, 0 stopped.\n")) << result.out;
    ExpectOnlyCradleLines(result.out);
    EXPECT_EQ(LineCount(ReadFile(journal)), 3);
}

// Ctrl-C at the prompt ends the station with the tally of the rounds so far.
TEST_F(StationTest, InterruptAtTheLoopsPromptEndsWithTheTally) {
    StartSim(0);
    clitest::CliProcess cli;
    ASSERT_TRUE(cli.Start(CORVANE_CLI_PATH, {"--all", "--loop", "--codeplug", "keep"}, Env(), m_dir, -1,
                          {.terminalInput = true}));
    ASSERT_TRUE(cli.WaitForOutput(kNextRoundPrompt, kChildBoundMs, true));
    cli.Signal(SIGINT);

    const CliResult result = cli.Finish(kChildBoundMs);

    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.exitCode, 3) << result.out << result.err;
    EXPECT_TRUE(result.out.ends_with("Cradles: 1 succeeded, 0 failed, 0 stopped.\n")) << result.out;
}

// --watch: a pager that stays in its cradle is written once; a cradle that is pulled and plugged
// in again is written again; Ctrl-C ends the watch with the tally, every port closed.
TEST_F(StationTest, WatchWritesEachCradleOncePerVisit) {
    pagersim::PagerSim& staying = StartSim(0);
    pagersim::PagerSim& pulled = StartSim(1);
    const fs::path journal = m_dir / "runs.jsonl";
    clitest::CliProcess cli;
    ASSERT_TRUE(cli.Start(CORVANE_CLI_PATH, {"--watch", "--codeplug", "keep", "--journal", journal.string()},
                          Env(), m_dir));
    ASSERT_TRUE(WaitForJournalLines(journal, 2));
    const std::size_t stayingFrames = ReceivedFrames(staying);
    pulled.Unplug();
    // The pass that saw it gone left the pager that stayed alone.
    ASSERT_TRUE(cli.WaitForOutput("ttyUSB1: Cradle gone.", kChildBoundMs));
    pagersim::PagerSim& back = StartSim(1);
    ASSERT_TRUE(WaitForJournalLines(journal, 3));
    EXPECT_TRUE(back.Firmware() == KitFirmware());
    cli.Signal(SIGINT);

    const CliResult result = cli.Finish(kChildBoundMs);

    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.exitCode, 3) << result.out << result.err;
    EXPECT_TRUE(result.out.ends_with("Cradles: 3 succeeded, 0 failed, 0 stopped.\n")) << result.out;
    ExpectOnlyCradleLines(result.out);
    EXPECT_EQ(ReceivedFrames(staying), stayingFrames);
    EXPECT_EQ(staying.CommandCount(kFirmwareGroup, kVersionRead), 1u);
    EXPECT_TRUE(staying.Firmware() == KitFirmware());
    EXPECT_EQ(LineCount(ReadFile(journal)), 3);
    ExpectPortFree(staying);
    ExpectPortFree(back);
}

} // namespace
