// Every numbered message of a run, reached on purpose through the simulated pager: its text,
// caption and icon, the status line beside it, the port closed before it where the run closes the
// port first, and the run ended.
#include "tests/run/RunFixture.h"

#include "images/DefaultCodeplug.h"
#include "run/RunMessages.h"
#include "tools/pager-sim/FaultRule.h"

#include <algorithm>
#include <fstream>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace runtest;

namespace {

// One row of the table below: the test runs once per row with its rules and answer, then checks
// the run's last box against text, caption, icon, status and portOpenAtBox.
struct FailureCase {
    const char* name;
    const char* rules; // fault rules separated by ';'
    // IDYES in every row whose fault is on a 75 command and in the two Keep rows, IDNO in the
    // other 70 rows.
    int answer;        // to the preserve question
    std::string text;
    const char* caption;
    // Compared with the box's whole flags, not only its icon bits, so a box that carries any other
    // flag fails the row.
    unsigned icon;
    const char* status; // the status line when the box comes; null: not checked
    bool portOpenAtBox; // the few messages shown before the port closes
};

// Splits on ';' and parses each piece. Example: "a;b" gives "a" (0 to 1) and "b" (2 to 3), then
// start is 4 and the loop stops. An empty text gives no rules, and a doubled ';' hands an empty
// piece to the parser.
std::vector<pagersim::FaultRule> Rules(const char* text) {
    std::vector<pagersim::FaultRule> rules;
    std::string all = text;
    for (std::size_t start = 0; start < all.size();) {
        std::size_t end = all.find(';', start);
        if (end == std::string::npos)
            end = all.size();
        std::string error;
        auto rule = pagersim::ParseFaultRule(all.substr(start, end - start), &error);
        // EXPECT rather than ASSERT: a piece that does not parse fails the test and is left out,
        // and the pieces after it are still read.
        EXPECT_TRUE(rule) << error;
        if (rule)
            rules.push_back(*rule);
        // Steps past the ';'. After the last piece, end equals the size, so start goes one past it
        // and the loop ends.
        start = end + 1;
    }
    return rules;
}

// Short names for the table rows. kWarnFw is a std::string, like the text field it fills.
const std::string kWarnFw = runtext::kSelfProgramWarning;
constexpr unsigned kErr = platform::MB_ICONERROR;
constexpr unsigned kWarn = platform::MB_ICONEXCLAMATION;
constexpr const char* kCap = runtext::kCaption;

// Rows name a command and its fault. TimeOut rows use action=silence, most Refused rows give a
// count, and some narrow the rule with nth, boot, block or addr. Each name becomes a test name, so
// each must be unique. Only BlockWriteTimeOut expects kPpsCaption.
const FailureCase kCases[] = {
    {"VersionTimeOut", "cmd=75:70,action=silence", platform::IDYES, runtext::kReadError5, kCap, kErr,
     "Time Out", false},
    {"VersionRefused", "cmd=75:70,count=5", platform::IDYES, kWarnFw, kCap, kWarn, "Read FW Version!", false},
    {"BeginRefused", "cmd=75:60,count=5", platform::IDYES, runtext::kWriteError12, kCap, kErr, nullptr,
     false},
    {"BeginTimeOut", "cmd=75:60,action=silence", platform::IDYES, runtext::kWriteError17, kCap, kErr, nullptr,
     false},
    {"EraseTimeOut", "cmd=75:63,action=silence", platform::IDYES, runtext::kWriteError17, kCap, kErr, nullptr,
     false},
    {"EraseRefused", "cmd=75:63,count=0", platform::IDYES, runtext::kWriteError13, kCap, kErr,
     "Erase Error ! ", false},
    {"BlockTimeOut", "cmd=75:62,boot=0,nth=3,action=silence", platform::IDYES, runtext::kWriteError17, kCap,
     kErr, nullptr, false},
    {"ApplicationPassExhausted", "cmd=75:62,boot=0,block=0x0203,count=25", platform::IDYES,
     runtext::kWriteError18, kCap, kErr, nullptr, false},
    {"BootEraseRefused", "cmd=75:64,count=0", platform::IDYES, runtext::kWriteError14, kCap, kErr,
     "Boot Erase Error ! ", false},
    {"BootPassExhausted", "cmd=75:62,boot=1,count=25", platform::IDYES, runtext::kWriteError18, kCap, kErr,
     nullptr, false},
    {"SwapRefused", "cmd=75:65", platform::IDYES, runtext::kWriteError15, kCap, kErr, "Boot Swap Error!",
     false},
    {"SwapTimeOut", "cmd=75:65,action=silence", platform::IDYES, runtext::kWriteError17, kCap, kErr, nullptr,
     false},
    {"EndUpdateRefused", "cmd=75:61,count=5", platform::IDYES, runtext::kWriteError16, kCap, kErr, nullptr,
     false},
    {"EndUpdateTimeOut", "cmd=75:61,action=silence", platform::IDYES, runtext::kWriteError17, kCap, kErr,
     nullptr, false},
    {"OpenReadRefused", "cmd=70:22,count=10", platform::IDNO, runtext::kReadError1, kCap, kErr, nullptr,
     false},
    {"OpenReadTimeOut", "cmd=70:22,action=silence", platform::IDNO, runtext::kReadError5, kCap, kErr, nullptr,
     false},
    {"BlockReadRefused", "cmd=70:02,count=6", platform::IDNO, runtext::kReadError2, kCap, kErr, nullptr,
     false},
    {"BlockReadTimeOut", "cmd=70:02,action=silence", platform::IDNO, runtext::kReadError5, kCap, kErr,
     nullptr, false},
    {"ReadCloseRefused", "cmd=70:21,count=5", platform::IDNO, runtext::kReadError3, kCap, kErr, nullptr,
     false},
    {"CpVersionRefused", "cmd=70:7A,count=10", platform::IDNO, runtext::kReadError8, kCap, kErr, nullptr,
     false},
    {"CpVersionTimeOut", "cmd=70:7A,action=silence", platform::IDNO, runtext::kReadError5, kCap, kErr,
     "Time Out", true},
    {"OpenWriteRefused", "cmd=70:20,count=10", platform::IDNO, runtext::kWriteError1, kCap, kErr, nullptr,
     false},
    {"OpenWriteTimeOut", "cmd=70:20,action=silence", platform::IDNO, runtext::kWriteError5, kCap, kErr,
     nullptr, false},
    {"BlockWriteTimeOut", "cmd=70:01,nth=4,action=silence", platform::IDNO, runtext::kWriteError5,
     runtext::kPpsCaption, kErr, nullptr, false},
    {"BlockWriteRefused", "cmd=70:01,addr=0x3C40,count=11", platform::IDNO, runtext::kWriteError2, kCap, kErr,
     nullptr, false},
    {"WriteCloseRefused", "cmd=70:21,nth=2,count=5", platform::IDNO, runtext::kWriteError3, kCap, kErr,
     nullptr, false},
    {"WriteCloseTimeOut", "cmd=70:21,nth=2,action=silence", platform::IDNO, runtext::kWriteError5, kCap, kErr,
     nullptr, false},
    {"FinalRefused", "cmd=70:72,count=5", platform::IDNO, runtext::kWriteError4, kCap, kErr, nullptr, false},
    {"FinalTimeOut", "cmd=70:72,action=silence", platform::IDNO, runtext::kWriteError5, kCap, kErr, nullptr,
     false},
    // The keep path: its closing command fails, and its opening command fails.
    {"KeepFinalRefused", "cmd=70:72,count=5", platform::IDYES, runtext::kWriteError4, kCap, kErr, nullptr,
     false},
    {"KeepOpenRefused", "cmd=70:20,count=10", platform::IDYES, runtext::kWriteError1, kCap, kErr, nullptr,
     false},
};

// Joins the RunTest fixture, which supplies m_sim and Run, with one FailureCase per instance.
class RunFailure : public RunTest, public ::testing::WithParamInterface<FailureCase> {};

} // namespace

TEST_P(RunFailure, ShowsItsMessageAndEndsTheRun) {
    const FailureCase& c = GetParam();
    for (const pagersim::FaultRule& rule : Rules(c.rules))
        m_sim->AddRule(rule);
    m_sim->SetEraseMs(20);

    const RunOutcome run = Run(c.answer);
    ASSERT_TRUE(run.finished) << "the run did not end";
    ASSERT_FALSE(run.boxes.empty());
    // Only the last box is compared with the row. Earlier boxes are limited only by the error
    // count below.
    const Box& box = run.boxes.back();
    EXPECT_EQ(box.text, c.text);
    EXPECT_EQ(box.caption, c.caption);
    EXPECT_EQ(box.flags, c.icon);
    EXPECT_EQ(box.portOpen, c.portOpenAtBox);
    if (c.status) {
        EXPECT_EQ(box.status, c.status);
    }
    // 1 means the ready flag was handed back, so a new run could start after the failure.
    EXPECT_EQ(run.readyAfter, 1);
    // Masking with MB_ICONMASK counts only the icon bits. The VersionRefused warning uses
    // MB_ICONEXCLAMATION and so counts as zero errors.
    const auto errors = std::count_if(run.boxes.begin(), run.boxes.end(), [](const Box& b) {
        return (b.flags & platform::MB_ICONMASK) == platform::MB_ICONERROR;
    });
    EXPECT_LE(errors, 1) << "one numbered message per run";
}

// Each row's name becomes the test's suffix, so names must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Messages, RunFailure, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

TEST_F(RunTest, NoCradleShowsCommunicationErrorOne) {
    m_sim->Stop(); // the cradle's device tree goes with it
    // Recreates the tty class directory empty, so the run finds the directory but no cradle in it.
    std::filesystem::create_directories(m_dir / "root/sys/class/tty");
    const RunOutcome run = Run();
    ASSERT_TRUE(run.finished);
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_EQ(run.boxes[0].text, runtext::kCommError1);
    EXPECT_EQ(run.boxes[0].flags, platform::MB_ICONERROR);
    EXPECT_EQ(run.readyAfter, 1);
}

TEST_F(RunTest, MissingAndBrokenDefaultCodeplugFilesGiveFileErrorsBeforeThePortCloses) {
    // A model with no file.
    ASSERT_TRUE(m_sim->SetModelCode("XX000000"));
    RunOutcome run = Run(platform::IDNO);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.boxes.back().text, images::kFileError1Text);
    EXPECT_TRUE(run.boxes.back().portOpen);
    EXPECT_EQ(run.readyAfter, 1);

    // A file one byte short.
    std::filesystem::resize_file(m_samples / (std::string(kModel) + ".ppg"), 16383);
    ASSERT_TRUE(m_sim->SetModelCode(kModel));
    // Snapshot taken before the second run, so any block written from the short file shows up.
    const std::vector<std::uint8_t> codeplugBefore = m_sim->Codeplug();
    run = Run(platform::IDNO);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.boxes.back().text, images::kFileError2Text);
    EXPECT_EQ(m_sim->Codeplug(), codeplugBefore) << "nothing of the codeplug may be written";
}

TEST_F(RunTest, CodeplugWarningComesAfterTheCloseCommandsFailure) {
    // The pager reports codeplug version R01.02, while the kit's codeplug is R01.01, the version
    // that ends the expected warning.
    m_sim->SetCodeplugVersion({'R', '0', '1', '0', '2'});
    m_sim->AddRule(*pagersim::ParseFaultRule("cmd=70:20,count=10"));
    const RunOutcome run = Run(platform::IDNO);
    ASSERT_TRUE(run.finished);
    // At least two boxes are needed before indexing size() - 2: the write error must come second
    // to last and the warning last.
    ASSERT_GE(run.boxes.size(), 2u);
    EXPECT_EQ(run.boxes[run.boxes.size() - 2].text, runtext::kWriteError1);
    EXPECT_EQ(run.boxes.back().text, std::string(runtext::kCpNewerWarning) + "R01.01. ");
}

TEST_F(RunTest, UnusableFirmwareFileNeverTouchesThePager) {
    // A temporary stream opened with trunc replaces the whole kit firmware file with one data
    // record and an end record.
    std::ofstream(m_samples / "dorvel.kvx", std::ios::trunc)
        << ":10000000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF01\r\n"
        << ":00000001FF\r\n"; // bad record checksum
    const RunOutcome run = Run();
    ASSERT_TRUE(run.finished);
    ASSERT_EQ(run.boxes.size(), 1u) << run.boxes.back().text;
    // rfind at position 0 tests for the prefix. The message must also name the file.
    EXPECT_EQ(run.boxes[0].text.rfind("Hex file Error", 0), 0u) << run.boxes[0].text;
    EXPECT_NE(run.boxes[0].text.find("dorvel.kvx"), std::string::npos);
    EXPECT_TRUE(Commands().empty()) << "nothing may be sent without a usable image";
    EXPECT_EQ(run.readyAfter, 1);
}

// A port another program holds: the channel's one message reaches this run's host, and the run
// ends failed, not as if the technician had stopped it.
TEST_F(RunTest, HeldPortEndsTheRunFailedWithTheChannelsMessage) {
    // Opens the cradle's port without making it the controlling terminal and takes an exclusive
    // lock without blocking, so the run meets a port that another descriptor has locked.
    const int holder = ::open(m_sim->SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    const RunOutcome run = Run();
    ::close(holder);
    ASSERT_TRUE(run.finished);
    ASSERT_EQ(run.boxes.size(), 1u) << run.boxes.back().text;
    EXPECT_EQ(run.boxes[0].text, "Unable to connect to device. ");
    EXPECT_EQ(run.result, RunResult::Failed);
    EXPECT_TRUE(Commands().empty());
    EXPECT_EQ(run.readyAfter, 1);
}
