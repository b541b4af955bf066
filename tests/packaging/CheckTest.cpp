// corvane-upgrade-cli --check against the pager simulator's device tree, with udev's records,
// running processes and kit folders laid out below it as a machine would have them.
#include "images/FirmwareFile.h"
#include "tests/cli/CliProcess.h"
#include "tests/support/TempDir.h"
#include "tools/demo-kit/DemoKit.h"
#include "tools/pager-sim/PagerSim.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace fs = std::filesystem;
using clitest::CliResult;

namespace {

// The time bound, in milliseconds, for a child process.
constexpr int kChildBoundMs = 60000;

class CheckTest : public ::testing::Test {
protected:
    // Each test gets a new folder, a simulator using Root() as its sysroot, a kit in the XDG data
    // home, and the udev rule. A failed ASSERT here ends the test before its body runs.
    void SetUp() override {
        m_tempDir = std::make_unique<testsupport::TempDir>("corvane-check");
        m_dir = m_tempDir->Path();
        pagersim::PagerSimOptions options;
        options.sysroot = Root();
        m_sim = std::make_unique<pagersim::PagerSim>(options);
        std::string error;
        ASSERT_TRUE(m_sim->Start(&error)) << error;
        ASSERT_TRUE(demokit::WriteKit(m_dir / "data/corvane-upgrade/Samples", "VP100US1", 2));
        InstallRule();
    }

    // Stops the simulator before the folder holding its sysroot is removed.
    void TearDown() override {
        m_sim->Stop();
        m_tempDir.reset();
    }

    fs::path Root() const { return m_dir / "root"; }

    void InstallRule() const {
        fs::create_directories(Root() / "usr/lib/udev/rules.d");
        // Copies the rule from the path the build supplies into the sysroot's udev rules folder.
        fs::copy_file(CORVANE_UDEV_RULE, Root() / "usr/lib/udev/rules.d/70-corvane-upgrade.rules");
    }

    // udev's record of the cradle's device, keyed as udev keys it: by the device file's number.
    void WriteUdevRecord(const std::string& lines) const {
        // udev names its record "c<major>:<minor>" after the device number, so the device file the
        // simulator made is stat'ed first.
        struct stat info {};
        ASSERT_EQ(::stat((Root() / "dev/ttyUSB0").c_str(), &info), 0);
        const fs::path data = Root() / "run/udev/data";
        fs::create_directories(data);
        std::ofstream(data /
                      ("c" + std::to_string(major(info.st_rdev)) + ":" + std::to_string(minor(info.st_rdev))))
            << lines;
    }

    void StartProcess(const std::string& pid, const std::string& name) const {
        fs::create_directories(Root() / "proc" / pid);
        // A process appears as proc/<pid>/comm holding its name and a newline.
        std::ofstream(Root() / "proc" / pid / "comm") << name << '\n';
    }

    // The kit lies in <dir>/data (XDG_DATA_HOME) unless the variables say otherwise.
    CliResult Check(std::vector<std::string> env = {}) const {
        env.push_back("CORVANE_SYSROOT=" + Root().string());
        // An empty CORVANE_SAMPLES_DIR counts as unset, as SamplesDir() shows. XDG_DATA_DIRS
        // points at a folder that does not exist, so only the data home's kit is found.
        env.push_back("CORVANE_SAMPLES_DIR=");
        env.push_back("XDG_DATA_HOME=" + (m_dir / "data").string());
        env.push_back("XDG_DATA_DIRS=" + (m_dir / "nowhere").string());
        return clitest::RunCli(CORVANE_CLI_PATH, {"--check"}, env, m_dir, -1);
    }

    // The cradle as the report names it, with the device path inside the sysroot.
    std::string Cradle() const { return "cradle ttyUSB0 (" + (Root() / "dev/ttyUSB0").string() + ")"; }

    std::unique_ptr<testsupport::TempDir> m_tempDir;
    fs::path m_dir;
    std::unique_ptr<pagersim::PagerSim> m_sim;
};

bool Has(const CliResult& result, const std::string& text) {
    // Searches standard output only. An empty `text` is always found.
    return result.out.find(text) != std::string::npos;
}

struct UdevCase {
    const char* name;
    // std::nullopt means udev has no record of the device.
    std::optional<std::string> record; // nothing: udev has no record of the device
    bool modemManagerRuns;
    const char* cradleLine;       // after "<verdict> cradle ttyUSB0 (...): "
    const char* fix;              // a piece of the fix under it, or empty
    const char* modemManagerLine; // the whole ModemManager line
};

// Records use udev's line prefixes: S: for links, E: for properties, and G: or Q: for tags.
// CurrentTagsCount shows that a Q: tag counts as well.
const UdevCase kUdevCases[] = {
    {"RuleApplied", "S:serial/by-id/usb-Silicon_Labs\nE:ID_MM_DEVICE_IGNORE=1\nG:uaccess\nG:systemd\n", true,
     "[ ok ] @: the udev rule applied (tag uaccess, ID_MM_DEVICE_IGNORE=1)", "",
     "[ ok ] ModemManager: running; udev tells it to leave the cradle alone"},
    {"CurrentTagsCount", "E:ID_MM_DEVICE_IGNORE=1\nQ:uaccess\n", false,
     "[ ok ] @: the udev rule applied (tag uaccess, ID_MM_DEVICE_IGNORE=1)", "",
     "[ ok ] ModemManager: not running"},
    // What the rule that matched idVendor and the cp210x driver on different parents left.
    {"RuleDidNotApply", "E:ID_VENDOR_ID=10c4\nE:ID_USB_DRIVER=cp210x\nG:systemd\n", true,
     "[warn] @: the udev rule did not apply (no tag uaccess, no ID_MM_DEVICE_IGNORE)",
     "udevadm control --reload-rules && sudo udevadm trigger --subsystem-match=tty --action=change",
     "[warn] ModemManager: running, and may probe the cradle with modem commands"},
    {"ModemManagerIgnoreMissing", "G:uaccess\nE:ID_MM_CANDIDATE=1\n", true,
     "[warn] @: the udev rule did not apply (no ID_MM_DEVICE_IGNORE)", "udevadm trigger",
     "[warn] ModemManager: running, and may probe the cradle with modem commands"},
    {"NoRecord", std::nullopt, false, "[warn] @: udev has no record of it", "udev does not run here",
     "[ ok ] ModemManager: not running"},
};

// Lets the test framework print a case by its name.
void PrintTo(const UdevCase& c, std::ostream* os) {
    *os << c.name;
}

class CheckUdevTest : public CheckTest, public ::testing::WithParamInterface<UdevCase> {};

TEST_P(CheckUdevTest, ReportsWhatUdevRecordedForTheCradle) {
    const UdevCase& c = GetParam();
    if (c.record)
        WriteUdevRecord(*c.record);
    if (c.modemManagerRuns)
        StartProcess("812", "ModemManager");

    const CliResult result = Check();

    std::string line = c.cradleLine;
    // The '@' in each cradle line stands for Cradle().
    line.replace(line.find('@'), 1, Cradle());
    EXPECT_TRUE(Has(result, line)) << result.out;
    // An empty fix makes this check pass trivially, since Has finds an empty string.
    EXPECT_TRUE(Has(result, c.fix)) << result.out;
    // The trailing "\n" makes the ModemManager line match in full.
    EXPECT_TRUE(Has(result, std::string(c.modemManagerLine) + "\n")) << result.out;
    // Only the kit and the cradle's presence decide whether a run can start.
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_TRUE(Has(result, "A run could start.")) << result.out;
}

INSTANTIATE_TEST_SUITE_P(Records, CheckUdevTest, ::testing::ValuesIn(kUdevCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CheckTest, RecordWithoutTheRuleInstalledSaysToInstallIt) {
    // With the rule file removed, the record's missing tag leads to advice to install the rule.
    fs::remove(Root() / "usr/lib/udev/rules.d/70-corvane-upgrade.rules");
    WriteUdevRecord("G:systemd\n");
    const CliResult result = Check();
    EXPECT_TRUE(Has(result, "[warn] " + Cradle() + ": the udev rule did not apply")) << result.out;
    EXPECT_TRUE(
        Has(result, "Fix: install the package, or copy 70-corvane-upgrade.rules to /etc/udev/rules.d"))
        << result.out;
    EXPECT_TRUE(Has(result, "[warn] udev rule: 70-corvane-upgrade.rules not installed")) << result.out;
}

TEST_F(CheckTest, RunningBrlttyIsNamedWithWhatToDo) {
    WriteUdevRecord("E:ID_MM_DEVICE_IGNORE=1\nG:uaccess\n");
    StartProcess("4242", "brltty");
    const CliResult result = Check();
    EXPECT_TRUE(Has(result, "[warn] brltty: running (process 4242)\n")) << result.out;
    EXPECT_TRUE(Has(result, "dmesg | grep -i brltty")) << result.out;
    EXPECT_TRUE(Has(result, "sudo apt remove brltty")) << result.out;
    // A process whose name only contains brltty's is another program.
    fs::remove_all(Root() / "proc");
    StartProcess("4243", "brltty-helper");
    EXPECT_TRUE(Has(Check(), "[ ok ] brltty: not running\n"));
}

TEST_F(CheckTest, NamesTheKitFolderInUseAndWhereItCameFrom) {
    const CliResult fromDataHome = Check();
    EXPECT_TRUE(Has(fromDataHome, "[ ok ] kit folder: " + (m_dir / "data/corvane-upgrade/Samples").string() +
                                      " (XDG_DATA_HOME)\n"))
        << fromDataHome.out;

    // The data home's kit is passed over when the variable names a folder outright.
    ASSERT_TRUE(demokit::WriteKit(m_dir / "named", "VP100US1", 2));
    // The named folder wins even though the data home still holds a kit.
    const CliResult named = Check({"CORVANE_SAMPLES_DIR=" + (m_dir / "named").string()});
    EXPECT_TRUE(Has(named, "[ ok ] kit folder: " + (m_dir / "named").string() + " (CORVANE_SAMPLES_DIR)\n"))
        << named.out;
}

TEST_F(CheckTest, MissingKitListsEveryFolderLookedIn) {
    // With the data home gone, no kit folder holds the firmware file. The report must list each
    // folder it looked in, with the data home before the data dirs, and the exit code must be 1.
    fs::remove_all(m_dir / "data");
    const CliResult result = Check();
    EXPECT_EQ(result.exitCode, 1) << result.out;
    EXPECT_TRUE(Has(result, "[FAIL] kit: no dorvel.kvx in any kit folder\n")) << result.out;
    const std::string dataHome = (m_dir / "data/corvane-upgrade/Samples").string() + " (XDG_DATA_HOME)";
    const std::string dataDirs = (m_dir / "nowhere/corvane-upgrade/Samples").string() + " (XDG_DATA_DIRS)";
    ASSERT_TRUE(Has(result, dataHome)) << result.out;
    ASSERT_TRUE(Has(result, dataDirs)) << result.out;
    EXPECT_LT(result.out.find(dataHome), result.out.find(dataDirs));
    EXPECT_TRUE(Has(result, "(beside the program)")) << result.out;
    EXPECT_TRUE(Has(result, "A run cannot start")) << result.out;
}

} // namespace
