// The command-line runner as a technician's script sees it: a child process against the pager
// simulator on a private device tree, with a small demo kit, judged by exit code, output and what
// the simulated pager received.
#include "tests/cli/CliProcess.h"
#include "tests/support/TempDir.h"
#include "tools/demo-kit/DemoKit.h"
#include "tools/pager-sim/PagerSim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using clitest::CliResult;

namespace {

constexpr const char* kModel = "VP100US1";
constexpr int kApplicationBlocks = 4;
// Offset of the codeplug image inside the file from `demokit::MakeCodeplugFile`: image byte `a`
// sits at file byte `kHeader + a`.
constexpr std::size_t kHeader = 48; // the default codeplug file's header
constexpr std::uint8_t kFirmwareGroup = 0x75;
constexpr std::uint8_t kBlockWrite = 0x62;
// Upper bound for every wait on the child or the simulator; `Finish` kills a child that is still
// running at this point.
constexpr int kChildBoundMs = 120000;
// Text of the question the runner shows on its terminal when `--codeplug` is not given.
constexpr const char* kAskPrompt = "[y]es keeps it";
// Warning the runner prints on standard error after the first stop request that arrives while the
// pager is being written.
constexpr const char* kStopWarning = "stopping now leaves it without usable firmware";

// Counts transcript entries in the `Received` direction, that is, the frames the simulated pager
// got from the runner. A result of zero shows that the runner sent nothing to that cradle.
std::size_t ReceivedFrames(const pagersim::PagerSim& sim) {
    const auto transcript = sim.Transcript();
    return static_cast<std::size_t>(
        std::count_if(transcript.begin(), transcript.end(),
                      [](const auto& entry) { return entry.direction == pagersim::Direction::Received; }));
}

// Each test gets a fresh temporary directory that holds the demo kit and a device tree under
// `root`, with one simulated cradle already on ttyUSB0.
class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_tempDir = std::make_unique<testsupport::TempDir>("corvane-cli");
        m_dir = m_tempDir->Path();
        ::chmod(m_dir.c_str(), 0755); // a child that runs as another user reads the kit and the tree
        ASSERT_TRUE(demokit::WriteKit(m_dir / "Samples", kModel, kApplicationBlocks));
        // Started here so that `Sim()` (index 0) exists in every test. Further cradles are added
        // with `StartSim`.
        StartSim(0);
    }

    void TearDown() override {
        // Simulators are stopped before the temporary directory that holds their device tree is
        // removed.
        for (auto& sim : m_sims)
            sim->Stop();
        m_tempDir.reset();
    }

    // Every simulator shares one sysroot. `ttyNumber` picks its node: for example, 1 gives
    // `root/dev/ttyUSB1`. A failed start is only an `EXPECT`, so the reference is still returned
    // and the test goes on.
    pagersim::PagerSim& StartSim(int ttyNumber) {
        pagersim::PagerSimOptions options;
        options.sysroot = m_dir / "root";
        options.ttyNumber = ttyNumber;
        // The objects sit behind `unique_ptr`, so references returned earlier stay valid as the
        // vector grows.
        m_sims.push_back(std::make_unique<pagersim::PagerSim>(options));
        std::string error;
        EXPECT_TRUE(m_sims.back()->Start(&error)) << error;
        return *m_sims.back();
    }

    // These variables are added to the child's environment and point the runner at this test's
    // device tree and kit.
    std::vector<std::string> Env() const {
        return {"CORVANE_SYSROOT=" + (m_dir / "root").string(),
                "CORVANE_SAMPLES_DIR=" + (m_dir / "Samples").string()};
    }

    // Blocks until the child ends. It runs with no change of user and with default streams:
    // standard input from /dev/null, so there is no terminal to ask on.
    CliResult Run(const std::vector<std::string>& args) {
        return clitest::RunCli(CORVANE_CLI_PATH, args, Env(), m_dir);
    }

    // Indexed in `StartSim` call order, with no bounds check.
    pagersim::PagerSim& Sim(std::size_t i = 0) { return *m_sims[i]; }

    std::unique_ptr<testsupport::TempDir> m_tempDir;
    fs::path m_dir;
    std::vector<std::unique_ptr<pagersim::PagerSim>> m_sims;
};

TEST_F(CliTest, DefaultCodeplugRunProgramsThePagerAndLogsTheExchange) {
    // Snapshot taken before the run, used below to check the bytes that were carried over from the
    // pager.
    const std::vector<std::uint8_t> before = Sim().Codeplug();
    const fs::path log = m_dir / "run.log";

    const CliResult result = Run({"--codeplug", "default", "--log", log.string()});

    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("NOTE: Pager has been successfully programmed !! "), std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("Updating firmware to pager..."), std::string::npos);
    EXPECT_TRUE(result.err.empty()) << result.err;

    // Expected image: all 0xFF except the boot bytes and `kApplicationBlocks * 16` bytes from
    // `kApplicationStart`. For example, 4 blocks give 64 bytes.
    std::vector<std::uint8_t> firmware(pagersim::kFirmwareSize, 0xFF);
    for (std::uint32_t a = 0; a < demokit::kBootBytes; ++a)
        firmware[a] = demokit::FirmwareByte(a);
    for (std::uint32_t a = demokit::kApplicationStart;
         a < demokit::kApplicationStart + kApplicationBlocks * 16; ++a)
        firmware[a] = demokit::FirmwareByte(a);
    EXPECT_TRUE(Sim().Firmware() == firmware);

    // The default codeplug's blocks, with the pager's own serial number carried over.
    const std::vector<std::uint8_t> file = demokit::MakeCodeplugFile(kModel);
    const std::vector<std::uint8_t> after = Sim().Codeplug();
    // Image range 0x0160 to 0x06FF compared with the file's bytes, shifted past its header.
    EXPECT_TRUE(std::equal(after.begin() + 0x0160, after.begin() + 0x0700, file.begin() + kHeader + 0x0160));
    // Ten bytes, 0x0110 to 0x0119, compared with the pre-run snapshot rather than the file.
    EXPECT_TRUE(std::equal(after.begin() + 0x0110, after.begin() + 0x011A, before.begin() + 0x0110));

    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    // Each fragment is searched for on its own, so the order of the log entries is not checked.
    for (const char* entry :
         {"send     0275 70 E503", "receive  02 80 71 00 05 52 30 31 30 37 10 03",
          "message  NOTE: Do you want to preserve", "status   Completed the program codplug file."})
        EXPECT_NE(text.str().find(entry), std::string::npos) << entry;
}

TEST_F(CliTest, RefusedVersionReadEndsWithTheWarning) {
    pagersim::FaultRule refuse; // the firmware-version read, refused
    refuse.count = 0;           // every time: the run's retries meet it too
    // The rule goes on ttyUSB0, the fixture's only cradle.
    Sim().AddRule(refuse);

    const CliResult result = Run({"--codeplug", "keep"});

    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find(
                  "Corvane Varevad Uvi: WARNING: Please check the self-program mode and then try again. "),
              std::string::npos)
        << result.err;
    // The refusal left the pager in its normal phase; the run never switched it over.
    EXPECT_EQ(Sim().Phase(), pagersim::FirmwarePhase::Normal);
}

TEST_F(CliTest, RefusesBeforeSendingAnythingWhenItCannotDecide) {
    StartSim(1); // two cradles
    const struct {
        std::vector<std::string> args;
        const char* complaint;
    } cases[] = {
        {{"--port", "ttyUSB0"}, "--codeplug keep|default"}, // no terminal to ask on
        {{"--codeplug", "keep"}, "name one with --port"},   // no terminal to choose a cradle on
        {{"--codeplug", "keep", "--port", "ttyUSB7"}, "no cradle on port ttyUSB7"},
        {{"--codeplug", "maybe"}, "--codeplug takes keep or default"},
    };
    // Every case must end with exit code 2, the usage-error code here, and name its complaint on
    // stderr.
    for (const auto& c : cases) {
        const CliResult result = Run(c.args);
        EXPECT_EQ(result.exitCode, 2) << c.complaint;
        EXPECT_NE(result.err.find(c.complaint), std::string::npos) << result.err;
    }
    // Summed over both cradles: none of the four refusals sent a frame to either one.
    EXPECT_EQ(ReceivedFrames(Sim(0)) + ReceivedFrames(Sim(1)), 0u);
}

TEST_F(CliTest, ListNamesEveryCradleInOrder) {
    StartSim(1);

    const CliResult result = Run({"--list"});

    EXPECT_EQ(result.exitCode, 0);
    const std::string root = (m_dir / "root").string();
    // Exact match: one tab-separated line per cradle, giving name, bridge description, USB serial
    // and device path, in tty number order.
    EXPECT_EQ(result.out,
              "ttyUSB0\tCP2102 USB to UART Bridge Controller\tPGSIM0000\t" + root + "/dev/ttyUSB0\n" +
                  "ttyUSB1\tCP2102 USB to UART Bridge Controller\tPGSIM0001\t" + root + "/dev/ttyUSB1\n");
}

// The cradle's device node is the simulator's pty slave. Run as root, the check runs as nobody,
// whom the slave (root:tty, 0620) does not admit; otherwise the slave's owner takes its own
// permissions away. Either way access() says EACCES, as for a real cradle without the udev rule.
TEST_F(CliTest, CheckNamesACradleThisUserCannotOpen) {
    int asUser = -1;
    fs::path program = CORVANE_CLI_PATH;
    if (::geteuid() == 0) {
        const passwd* nobody =
            ::getpwnam("nobody"); // NOLINT(concurrency-mt-unsafe): no other thread reads the user database
        // Falls back to uid 65534 when the user database has no "nobody".
        asUser = nobody ? static_cast<int>(nobody->pw_uid) : 65534;
        // The build tree may lie where nobody cannot enter.
        const fs::path copy = m_dir / program.filename();
        // The copy lives in `m_dir`, which `SetUp` opened to 0755, so the unprivileged child can
        // execute it.
        fs::copy_file(program, copy);
        program = copy;
    } else {
        // The non-root path: the owner makes the node unopenable for itself.
        ASSERT_EQ(::chmod(Sim().SlavePath().c_str(), 0), 0);
    }

    // The device tree's udev rules: ours, and brltty's claim on the cradle's bridge.
    const fs::path root = m_dir / "root";
    fs::create_directories(root / "etc/udev/rules.d");
    fs::create_directories(root / "usr/lib/udev/rules.d");
    std::ofstream(root / "etc/udev/rules.d/70-corvane-upgrade.rules") << "SUBSYSTEM==\"tty\"\n";
    std::ofstream(root / "usr/lib/udev/rules.d/85-brltty.rules")
        << "ENV{PRODUCT}==\"10c4/ea60/*\", ENV{BRLTTY_BRAILLE_DRIVER}=\"sk\", GOTO=\"brltty_usb_run\"\n";

    const CliResult result = clitest::RunCli(program, {"--check"}, Env(), m_dir, asUser);

    // Exit code 1: one check failed, even though others pass.
    EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
    EXPECT_NE(result.out.find("[FAIL] cradle ttyUSB0"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("Permission denied"), std::string::npos);
    EXPECT_NE(result.out.find("udev rule"), std::string::npos);
    EXPECT_NE(result.out.find("usermod -aG"), std::string::npos);
    EXPECT_NE(result.out.find("[ ok ] kit:"), std::string::npos);
    EXPECT_NE(result.out.find("[ ok ] udev rule: 70-corvane-upgrade.rules installed"), std::string::npos);
    EXPECT_NE(result.out.find("[warn] brltty: " + (root / "usr/lib/udev/rules.d/85-brltty.rules").string()),
              std::string::npos);
    // `--check` only inspects; it never talks to the pager.
    EXPECT_EQ(ReceivedFrames(Sim()), 0u);
}

// While the pager is being written the first Ctrl-C only warns; the second one stops.
TEST_F(CliTest, InterruptDuringFirmwarePassStopsCleanly) {
    clitest::CliProcess cli;
    ASSERT_TRUE(cli.Start(CORVANE_CLI_PATH, {"--codeplug", "keep"}, Env(), m_dir));
    // Waits until the pager has taken three firmware block writes, so the interrupt lands in the
    // middle of the firmware pass.
    ASSERT_TRUE(Sim().WaitForCommand(kFirmwareGroup, kBlockWrite, 3, kChildBoundMs));
    cli.Signal(SIGINT);
    // The `true` argument makes the wait read standard error, where the warning goes.
    ASSERT_TRUE(cli.WaitForOutput(kStopWarning, kChildBoundMs, true));
    cli.Signal(SIGINT);
    // Read after the second signal; the runner may still finish one exchange, hence the `+ 1`
    // allowance below.
    const std::uint32_t writesAtInterrupt = Sim().CommandCount(kFirmwareGroup, kBlockWrite);

    const CliResult result = cli.Finish(kChildBoundMs);

    // `exited` means the runner handled SIGINT and exited by itself instead of being killed by it.
    ASSERT_TRUE(result.exited) << "ended by the signal itself";
    // Exit code 3 is the code these tests expect for a run stopped by request.
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_NE(result.err.find("may still be in programming mode"), std::string::npos) << result.err;
    // It stopped at its next exchange, and every frame it sent is whole.
    EXPECT_LE(Sim().CommandCount(kFirmwareGroup, kBlockWrite), writesAtInterrupt + 1);
    const auto transcript = Sim().Transcript();
    for (const auto& entry : transcript) {
        if (entry.direction == pagersim::Direction::Received) {
            // A frame cut off by the stop would show up here as invalid.
            EXPECT_TRUE(entry.valid) << entry.meaning;
        }
    }
    EXPECT_TRUE(Sim().Violations().empty());
}

TEST_F(CliTest, DecliningTheQuestionStopsBeforeAnythingMoreIsSent) {
    const struct {
        const char* name;
        const char* typed; // nothing: Ctrl-C instead
    } cases[] = {{"cancel", "c\n"}, {"end of input", "\x04"}, {"Ctrl-C", nullptr}};
    // One snapshot for all three cases; the same simulator serves each run.
    const std::vector<std::uint8_t> firmware = Sim().Firmware();
    for (const auto& c : cases) {
        clitest::CliProcess cli;
        // No `--codeplug`, so the runner has to ask. The pseudo-terminal gives it somewhere to
        // ask.
        ASSERT_TRUE(cli.Start(CORVANE_CLI_PATH, {}, Env(), m_dir, -1, {.terminalInput = true}));
        ASSERT_TRUE(cli.WaitForOutput(kAskPrompt, kChildBoundMs)) << c.name;
        const std::size_t sentBefore = ReceivedFrames(Sim());
        if (c.typed)
            cli.Type(c.typed);
        else
            cli.Signal(SIGINT);

        const CliResult result = cli.Finish(kChildBoundMs);

        EXPECT_EQ(result.exitCode, 3) << c.name << result.out << result.err;
        EXPECT_EQ(ReceivedFrames(Sim()), sentBefore) << c.name << Sim().TranscriptText();
        EXPECT_EQ(Sim().Phase(), pagersim::FirmwarePhase::Normal) << c.name;
    }
    // After three declined runs, the pager's firmware is still byte for byte what it was.
    EXPECT_TRUE(Sim().Firmware() == firmware);
}

// A single SIGTERM only warns and the run completes with 0. A second stop signal of either kind
// confirms the stop, giving 3.
TEST_F(CliTest, StopRequestsWhileWritingNeedConfirming) {
    const struct {
        const char* name;
        int first;
        int second; // 0: none
        int exitCode;
    } cases[] = {{"one SIGTERM", SIGTERM, 0, 0},
                 {"SIGTERM, then Ctrl-C", SIGTERM, SIGINT, 3},
                 {"two hang-ups", SIGHUP, SIGHUP, 3}};
    for (const auto& c : cases) {
        // The simulator persists across cases, so its counts accumulate. Each case waits for three
        // writes beyond its own starting count.
        const std::uint32_t writesBefore = Sim().CommandCount(kFirmwareGroup, kBlockWrite);
        clitest::CliProcess cli;
        ASSERT_TRUE(cli.Start(CORVANE_CLI_PATH, {"--codeplug", "keep"}, Env(), m_dir));
        ASSERT_TRUE(Sim().WaitForCommand(kFirmwareGroup, kBlockWrite, writesBefore + 3, kChildBoundMs));
        cli.Signal(c.first);
        // `EXPECT` rather than `ASSERT`, so a missing warning still lets the remaining cases run.
        EXPECT_TRUE(cli.WaitForOutput(kStopWarning, kChildBoundMs, true)) << c.name;
        if (c.second != 0)
            cli.Signal(c.second);

        const CliResult result = cli.Finish(kChildBoundMs);

        ASSERT_TRUE(result.exited) << c.name;
        EXPECT_EQ(result.exitCode, c.exitCode) << c.name << result.err;
    }
}

TEST_F(CliTest, ClosedOutputDoesNotEndTheRun) {
    clitest::CliProcess cli;
    // Standard output is a pipe whose reader is already gone, so the runner's writes meet
    // EPIPE/SIGPIPE.
    ASSERT_TRUE(
        cli.Start(CORVANE_CLI_PATH, {"--codeplug", "keep"}, Env(), m_dir, -1, {.closedOutput = true}));

    const CliResult result = cli.Finish(kChildBoundMs);

    ASSERT_TRUE(result.exited) << "ended by SIGPIPE";
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // The simulator confirms that the run reached its end, not just that the process exited.
    EXPECT_TRUE(Sim().RunEnded());
}

TEST_F(CliTest, LogThatCannotBeWrittenIsReportedOnce) {
    // Every write to /dev/full fails with ENOSPC. The run itself must still succeed.
    const CliResult result = Run({"--codeplug", "keep", "--log", "/dev/full"});

    EXPECT_EQ(result.exitCode, 0) << result.err;
    const std::string complaint = "cannot write the log /dev/full";
    const auto first = result.err.find(complaint);
    EXPECT_NE(first, std::string::npos) << result.err;
    // Searching again from just past the first hit proves that there is no second complaint.
    EXPECT_EQ(result.err.find(complaint, first + 1), std::string::npos) << result.err;
}

TEST_F(CliTest, LoopStoppedBySignalStillPrintsItsTally) {
    clitest::CliProcess cli;
    ASSERT_TRUE(cli.Start(CORVANE_CLI_PATH, {"--loop", "--codeplug", "keep"}, Env(), m_dir, -1,
                          {.terminalInput = true}));
    // This prompt appears after the first run has completed. The SIGTERM below arrives while the
    // runner waits for Enter.
    ASSERT_TRUE(cli.WaitForOutput("Put the next pager", kChildBoundMs));
    cli.Signal(SIGTERM);

    const CliResult result = cli.Finish(kChildBoundMs);

    EXPECT_EQ(result.exitCode, 3);
    EXPECT_NE(result.out.find("Runs: 1 succeeded, 0 failed, 0 stopped."), std::string::npos) << result.out;
}

// Returns the whole file as one string; a file that cannot be opened yields an empty string.
std::string ReadFile(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Splits on newlines. Text ending in '\n' gives no trailing empty line, and empty text gives no
// lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Each case names the second of two cradles its own way; the run then talks to that one only
// (its pager refuses the version read, so that the run ends at once).
TEST_F(CliTest, PortIsNamedByNameDevicePathLinkOrSerialNumber) {
    StartSim(1);
    pagersim::FaultRule refuse;
    refuse.count = 0;
    // Each run against ttyUSB1 then ends at once with exit code 1, after at least one frame.
    Sim(1).AddRule(refuse);
    // A by-id style symlink to the second cradle's node, placed outside the device tree.
    const fs::path link = m_dir / "by-id" / "usb-Silicon_Labs_CP2102_PGSIM0001-if00-port0";
    fs::create_directories(link.parent_path());
    fs::create_symlink(m_dir / "root" / "dev" / "ttyUSB1", link);

    // Five spellings: bare name, full path in the tree, `/dev` path, symlink and USB serial
    // number.
    for (const std::string& port : {std::string("ttyUSB1"), (m_dir / "root/dev/ttyUSB1").string(),
                                    std::string("/dev/ttyUSB1"), link.string(), std::string("PGSIM0001")}) {
        const std::size_t before = ReceivedFrames(Sim(1));
        const CliResult result = Run({"-p", port, "--codeplug", "keep", "--journal", (m_dir / "j").string()});
        EXPECT_EQ(result.exitCode, 1) << port << result.err;
        // Frames reaching ttyUSB1 prove that the spelling picked that cradle.
        EXPECT_GT(ReceivedFrames(Sim(1)), before) << port;
    }
    // Across all five runs, the first cradle received nothing.
    EXPECT_EQ(ReceivedFrames(Sim(0)), 0u);
}

TEST_F(CliTest, JsonEventsJournalAndHistoryOfARun) {
    const fs::path journal = m_dir / "state" / "runs.jsonl";
    const std::vector<std::uint8_t> codeplug = Sim().Codeplug();
    const CliResult result = Run({"--json", "--codeplug", "default", "--journal", journal.string()});

    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::string events;
    for (const std::string& line : Lines(result.out)) {
        // Every line is one object whose first key is "event": index 1 is just past the opening
        // brace.
        EXPECT_TRUE(line.front() == '{' && line.back() == '}' && line.find("\"event\":") == 1) << line;
        events += line + "\n";
    }
    // Fragments, some cut mid-object, matched against the concatenated events in any order.
    for (
        const char* event :
        {R"({"event":"status","text":"Read FW Version!"})", R"({"event":"pager","firmware":"R01.07"})",
         R"({"event":"pager","model":"VP100US1"})", R"({"event":"pager","codeplug":"R01.00"})",
         R"({"event":"question","text":"NOTE: Do you want to preserve the codeplug data from Pager?"})",
         R"({"event":"answer","answer":"No","source":"--codeplug"})", R"({"event":"progress","percent":100)",
         R"("event":"message","kind":"note")",
         R"("outcome":"succeeded","exitCode":0,"message":"","port":"ttyUSB0","model":"VP100US1","firmwareBefore":"R01.07","firmwareAfter":"R01.08","codeplugBefore":"R01.00","codeplugAfter":"R01.01")"})
        EXPECT_NE(events.find(event), std::string::npos) << event << "\n" << events;

    const std::vector<std::string> lines = Lines(ReadFile(journal));
    // One run writes exactly one journal line.
    ASSERT_EQ(lines.size(), 1u);
    for (
        const char* field :
        {R"("port":"ttyUSB0","usbSerial":"PGSIM0000","model":"VP100US1","firmwareBefore":"R01.07","firmwareAfter":"R01.08","codeplugBefore":"R01.00","codeplugAfter":"R01.01","path":"replace","firmwareSkipped":false,"outcome":"succeeded","message":"")",
         R"("time":"20)", R"("host":")"})
        EXPECT_NE(lines[0].find(field), std::string::npos) << field << "\n" << lines[0];
    // The pager's own bytes 0x0100 to 0x01FF as it had them before the run.
    std::string own;
    // Bytes 0x0100 to 0x01FF as two uppercase hex digits each, 512 characters in all, taken from
    // the pre-run snapshot.
    for (std::size_t a = 0x0100; a < 0x0200; ++a) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned>(codeplug[a]));
        own += hex;
    }
    EXPECT_NE(lines[0].find(R"("codeplug":")" + own + "\""), std::string::npos) << lines[0];

    const CliResult history = Run({"--history", "5", "--journal", journal.string()});
    EXPECT_EQ(history.exitCode, 0);
    const std::vector<std::string> table = Lines(history.out);
    // Two lines: the second is the single run's row, and the first is left unchecked.
    ASSERT_EQ(table.size(), 2u) << history.out;
    for (const char* cell :
         {"ttyUSB0", "PGSIM0000", "VP100US1", "R01.07 -> R01.08", "R01.00 -> R01.01", "replace", "succeeded"})
        EXPECT_NE(table[1].find(cell), std::string::npos) << cell << "\n" << history.out;
}

// A run that ends with a message: one line on stderr with the pager's condition and what to do,
// and the journal keeps the message's number.
TEST_F(CliTest, FailureIsOneLineWithConditionAndAdvice) {
    const struct {
        std::uint8_t command;
        pagersim::FaultAction action;
        const char* line;
        const char* message;
    } cases[] = {
        {pagersim::kCmdBeginUpdate, pagersim::FaultAction::Refuse,
         "corvane-upgrade-cli: Write Error #12: Unable to write the pager. Please try again. Pager: firmware "
         "unchanged. What to do: run again; if it repeats, repeat steps 2 to 7.\n",
         "Write Error #12"},
        {pagersim::kCmdFirmwareVersion, pagersim::FaultAction::Silence,
         "corvane-upgrade-cli: Read Error #5: Unable to read the pager; connection timed out.  Please try "
         "again. "
         "Pager: before the firmware part: untouched;",
         "Read Error #5"},
    };
    // One journal shared by both cases, so each case reads its last line.
    const fs::path journal = m_dir / "runs.jsonl";
    for (const auto& c : cases) {
        pagersim::FaultRule rule;
        rule.command = c.command;
        rule.action = c.action;
        rule.count = 0;
        const std::size_t index = Sim().AddRule(rule);

        const CliResult result = Run({"--codeplug", "keep", "--journal", journal.string()});

        EXPECT_EQ(result.exitCode, 1);
        EXPECT_NE(result.err.find(c.line), std::string::npos) << result.err;
        // The whole failure must fit on one line of stderr.
        EXPECT_EQ(Lines(result.err).size(), 1u) << result.err;
        EXPECT_NE(Lines(ReadFile(journal))
                      .back()
                      .find(std::string(R"("outcome":"failed","message":")") + c.message + "\""),
                  std::string::npos);
        // Proves that the rule fired, so the failure came from the injected fault.
        EXPECT_GT(Sim().FiredCount(index), 0u);
        // A fresh simulator for the next case, so rules and counts from this case do not carry
        // over. `TearDown` stops the new one.
        Sim().Stop();
        m_sims.clear();
        StartSim(0);
    }
}

TEST_F(CliTest, NewerFirmwareIsSaidPlainlyAndLeftAlone) {
    // Set above the kit's R01.08, so the runner should skip writing the firmware.
    Sim().SetFirmwareVersion({'R', '0', '1', '0', '9'});

    const CliResult result = Run({"--codeplug", "keep", "--journal", (m_dir / "j").string()});

    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(
        result.out.find("The pager's firmware R01.09 is newer than the kit's R01.08: the firmware is not "
                        "written"),
        std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find(
                  "Pager now: firmware R01.09 (newer than the kit's R01.08: not written), codeplug kept"),
              std::string::npos)
        << result.out;
    // No erase was sent at all, not merely no write.
    EXPECT_EQ(Sim().CommandCount(kFirmwareGroup, pagersim::kCmdEraseFirmware), 0u);
}

} // namespace

// A cradle pulled mid-pass: one failure, and the runner and the journal say the cradle went away.
TEST_F(CliTest, CradlePulledMidPassIsSaidAndJournalled) {
    const fs::path journal = m_dir / "runs.jsonl";
    clitest::CliProcess cli;
    ASSERT_TRUE(
        cli.Start(CORVANE_CLI_PATH, {"--codeplug", "keep", "--journal", journal.string()}, Env(), m_dir));
    // Pulled after two block writes, in the middle of the firmware pass.
    ASSERT_TRUE(Sim().WaitForCommand(kFirmwareGroup, kBlockWrite, 2, kChildBoundMs));
    Sim().Unplug();

    const CliResult result = cli.Finish(kChildBoundMs);

    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
    EXPECT_NE(result.err.find("the cradle was disconnected during the run"), std::string::npos) << result.err;
    EXPECT_NE(result.out.find("Cradle disconnected!"), std::string::npos) << result.out;
    // The whole journal, which this single run leaves as one line.
    const std::string line = ReadFile(journal);
    EXPECT_NE(line.find(R"("cradleDisconnected":true)"), std::string::npos) << line;
    EXPECT_NE(line.find(R"("outcome":"failed")"), std::string::npos) << line;
}
