// The kit's firmware file through whole runs: a file the loader refuses stops the run before the
// pager hears anything, and no run, refused or complete, changes the file.
#include "tests/run/RunFixture.h"

#include "run/RunMessages.h"
#include "tools/demo-kit/DemoKit.h"

#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>

using namespace runtest;

namespace {

// A fixed modification time of 1000000000 s and 0 ns. ExpectUnchanged demands both fields back
// exactly.
const timespec kOld{1000000000, 0};

// Reads the whole file as bytes. A missing file gives an empty string.
std::string Read(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Writes the kit's firmware file with an old modification time, to tell whether a run touches it.
void WriteAged(const std::filesystem::path& file, const std::string& bytes) {
    // The temporary stream closes at the end of this statement, so the write is finished before
    // the times are set and cannot move them.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    // Access and modification times are both set to kOld.
    const timespec times[2]{kOld, kOld};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

// Checks both the bytes and the modification time, so rewriting the same bytes still fails.
void ExpectUnchanged(const std::filesystem::path& file, const std::string& bytes) {
    EXPECT_EQ(Read(file), bytes);
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_mtim.tv_sec, kOld.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, kOld.tv_nsec);
}

// Lowers ASCII letters only, which is all the hex text needs.
std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

} // namespace

TEST_F(RunTest, RefusedFirmwareFilesSendNothingAndStayAsTheyWere) {
    const std::string kit = demokit::MakeFirmwareHex(kApplicationBlocks);
    // Dropping every LF leaves CR alone at each line end.
    std::string crAlone = kit;
    std::erase(crAlone, '\n');
    const struct {
        const char* name;
        std::string bytes;
        std::string cause;
    } cases[]{
        {"moved up 64 KiB by an upper-word record", Lower(":020000040001F9\r\n" + kit),
         "no byte other than FF in the boot area"},
        {"the end-of-file record alone", ":00000001ff\r\n", "no byte other than FF in the boot area"},
        {"an address past 32 bits",
         demokit::HexRecord(0x04, 0, {0xFF, 0xFF}) + "\r\n" +
             demokit::HexRecord(0x00, 0xFFF0, std::vector<unsigned>(16, 0x12)) + "\r\n" + kit,
         "line 2: data at 0xFFFFFFF0"},
        {"CR line ends", crAlone, "line 1 ends with CR alone"},
    };
    // Each case overwrites the same file, aged again, before its run.
    const std::filesystem::path file = m_samples / "dorvel.kvx";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteAged(file, c.bytes);
        const RunOutcome run = Run();
        ASSERT_TRUE(run.finished);
        ASSERT_EQ(run.boxes.size(), 1u) << run.boxes.back().text;
        EXPECT_EQ(run.boxes[0].text.rfind("Hex file Error", 0), 0u) << run.boxes[0].text;
        // The cause must follow the file's full path and ": ".
        EXPECT_NE(run.boxes[0].text.find(file.string() + ": " + c.cause), std::string::npos)
            << run.boxes[0].text;
        // front() is read only when the expectation fails, that is, when commands is not empty.
        EXPECT_TRUE(run.commands.empty()) << run.commands.front().first;
        EXPECT_TRUE(Commands().empty()) << "the pager must hear nothing";
        EXPECT_EQ(run.readyAfter, 1);
        ExpectUnchanged(file, c.bytes);
    }
}

TEST_F(RunTest, LowerCaseKitWithLfLineEndsProgramsThePagerAndStaysAsItWas) {
    // Lower-case hex with LF alone is accepted, unlike CR alone above.
    std::string kit = Lower(demokit::MakeFirmwareHex(kApplicationBlocks));
    std::erase(kit, '\r');
    const std::filesystem::path file = m_samples / "dorvel.kvx";
    WriteAged(file, kit);
    const RunOutcome run = Run(platform::IDYES);
    ASSERT_TRUE(run.finished);
    ASSERT_FALSE(run.boxes.empty());
    EXPECT_EQ(run.boxes.back().text, runtext::kSuccess);
    // The pager gets the expected image even though the file's text differs in case and line ends.
    EXPECT_EQ(m_sim->Firmware(), ExpectedFirmware());
    ExpectUnchanged(file, kit);
}
