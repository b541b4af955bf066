// --check judges the kit with the readers a run uses: a firmware file or a default codeplug file
// that a run would refuse fails the check with the reader's own reason, and the check changes no
// kit file.
#include "tests/cli/CliProcess.h"
#include "tests/support/TempDir.h"
#include "tools/demo-kit/DemoKit.h"
#include "tools/pager-sim/PagerSim.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// kModel names the default codeplug file, VP100US1.ppg. kApplicationBlocks is passed both to
// WriteKit and to MakeFirmwareHex, so a rewritten firmware file matches the kit. kChildBoundMs
// bounds each child run; after it, Finish kills the child.
constexpr const char* kModel = "VP100US1";
constexpr int kApplicationBlocks = 4;
constexpr int kChildBoundMs = 60000;

std::string Read(const fs::path& file) {
    // Binary mode, so CR bytes are compared exactly as written.
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class CliCheckKitTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_tempDir = std::make_unique<testsupport::TempDir>("corvane-clicheck");
        m_dir = m_tempDir->Path();
        m_samples = m_dir / "Samples";
        ASSERT_TRUE(demokit::WriteKit(m_samples, kModel, kApplicationBlocks));
        // A cradle for the check to find, so that only the kit decides whether a run could start.
        pagersim::PagerSimOptions options;
        // The simulated cradle lives under the same sysroot that Check passes to the child.
        options.sysroot = m_dir / "root";
        options.ttyNumber = 0;
        m_sim = std::make_unique<pagersim::PagerSim>(options);
        std::string error;
        // If the simulator cannot start, its error text is printed with the failure.
        ASSERT_TRUE(m_sim->Start(&error)) << error;
    }

    void TearDown() override {
        // The simulator is stopped before the temporary directory that holds its tree is removed.
        if (m_sim)
            m_sim->Stop();
        m_tempDir.reset();
    }

    clitest::CliResult Check() {
        clitest::CliProcess cli;
        // The environment names the sysroot and the Samples folder; the child's output files are
        // written into m_dir.
        EXPECT_TRUE(cli.Start(
            CORVANE_CLI_PATH, {"--check"},
            {"CORVANE_SYSROOT=" + (m_dir / "root").string(), "CORVANE_SAMPLES_DIR=" + m_samples.string()},
            m_dir));
        return cli.Finish(kChildBoundMs);
    }

    std::unique_ptr<testsupport::TempDir> m_tempDir;
    fs::path m_dir;
    fs::path m_samples;
    std::unique_ptr<pagersim::PagerSim> m_sim;
};

TEST_F(CliCheckKitTest, AUsableKitPasses) {
    std::string lf = demokit::MakeFirmwareHex(kApplicationBlocks);
    // Removing every CR leaves LF-only line ends, which the check still accepts.
    std::erase(lf, '\r');
    std::ofstream(m_samples / "dorvel.kvx", std::ios::binary | std::ios::trunc) << lf;

    const clitest::CliResult result = Check();

    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("[ ok ] kit: " + (m_samples / "dorvel.kvx").string() + " loads (260 blocks)"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("[ ok ] kit: " + (m_samples / "VP100US1.ppg").string()), std::string::npos);
    EXPECT_NE(result.out.find("A run could start."), std::string::npos);
    // The file is byte for byte as written, so the check did not rewrite it.
    EXPECT_EQ(Read(m_samples / "dorvel.kvx"), lf);
}

TEST_F(CliCheckKitTest, KitFilesARunWouldRefuseFailWithTheReadersReason) {
    const std::string kit = demokit::MakeFirmwareHex(kApplicationBlocks);
    std::string crAlone = kit;
    // Removing every LF leaves CR-only line ends.
    std::erase(crAlone, '\n');
    const std::vector<std::uint8_t> codeplug = demokit::MakeCodeplugFile(kModel);
    const std::string codeplugText(codeplug.begin(), codeplug.end());
    const struct {
        const char* name;
        const char* file;
        std::string bytes; // empty: a folder in the file's place
        std::string finding;
    } cases[]{
        {"garbage", "dorvel.kvx", "hello\r\nworld\r\n",
         "dorvel.kvx: line 1: record starts with 'H' instead of ':'"},
        {"CR line ends", "dorvel.kvx", crAlone, "dorvel.kvx: line 1 ends with CR alone"},
        {"moved up 64 KiB", "dorvel.kvx", ":020000040001F9\r\n" + kit,
         "dorvel.kvx: no byte other than FF in the boot area"},
        {"a folder", "dorvel.kvx", "", "dorvel.kvx: it is not a regular file"},
        {"a codeplug file cut short", "VP100US1.ppg", codeplugText.substr(0, codeplugText.size() - 1),
         "VP100US1.ppg: File Error #2 Cannot open the file; invalid file format.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a freshly written kit, so only the file under test is bad.
        ASSERT_TRUE(demokit::WriteKit(m_samples, kModel, kApplicationBlocks));
        const fs::path file = m_samples / c.file;
        if (c.bytes.empty()) {
            fs::remove(file);
            // An empty bytes value puts a folder where the file should be.
            fs::create_directory(file);
        } else {
            std::ofstream(file, std::ios::binary | std::ios::trunc) << c.bytes;
        }

        const clitest::CliResult result = Check();

        ASSERT_TRUE(result.exited);
        EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
        // The finding is expected after the Samples path, as the reader reports the file with its
        // full path.
        EXPECT_NE(result.out.find("[FAIL] kit: " + (m_samples / c.finding).string()), std::string::npos)
            << result.out;
        EXPECT_NE(result.out.find("A run cannot start"), std::string::npos);
        if (!c.bytes.empty())
            EXPECT_EQ(Read(file), c.bytes);
        else
            fs::remove(file);
    }
}

} // namespace
