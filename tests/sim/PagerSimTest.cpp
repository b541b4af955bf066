/*
 * Drives a PagerSim end to end through a ToolPort on its device: firmware update frames, codeplug
 * reads and writes, fault rules, recorded terminal settings, and unplugging and replugging the
 * cradle tree. The fixture rebuilds the simulator and the port together, so each case starts on a
 * fresh line. Tests send raw frames, compare answers as hex, and then read back the simulator's
 * flash, codeplug, command and fault counters, violations and transcript.
 */
#include "SimTestSupport.h"
#include "platform/Clock.h"

#include "tests/support/TempDir.h"
#include "tools/pager-sim/CradleTree.h"
#include "tools/pager-sim/PagerSim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

using namespace pagersim;
using namespace simtest;

namespace {

// Upper bound for waits on the simulator, so a hung run fails the test instead of blocking it.
constexpr std::uint32_t kWaitMs = 3000;

// A request frame with the checksum of the rule, optionally spoiled by `checksumDelta`.
Bytes Request(std::uint8_t group, std::uint8_t command, const Bytes& params, int checksumDelta = 0) {
    // The checksum is the low byte of the sum of every byte after 0x02, before the 0x03
    // terminator; for the firmware version read, 0x75 + 0x70 = 0xE5.
    Bytes frame{0x02, group, command};
    frame.insert(frame.end(), params.begin(), params.end());
    unsigned sum = 0;
    for (std::size_t i = 1; i < frame.size(); ++i)
        sum += frame[i];
    frame.push_back(static_cast<std::uint8_t>(sum + checksumDelta));
    frame.push_back(0x03);
    return frame;
}

Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes Text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// Fixed frames whose checksums follow the rule in Request: 0x75+0x70=0xE5 and 0x70+0x7A=0xEA.
const Bytes kFirmwareVersionRead{0x02, 0x75, 0x70, 0xE5, 0x03};
const Bytes kCodeplugVersionRead{0x02, 0x70, 0x7A, 0xEA, 0x03};
const Bytes kFirmwareVersionAnswer = Response(0x71, Concat({0x00, 0x05}, Text("R0107")));
const Bytes kCodeplugVersionAnswer = Response(0x7B, Concat({0x00, 0x05}, Text("R0100")));

struct Step {
    const char* what;
    Bytes request;
    Bytes answer; // empty: no answer expected
};

class PagerSimTest : public ::testing::Test {
protected:
    void SetUp() override { Open({}); }

    void Open(PagerSimOptions options) {
        // The tool end is closed before the simulator that serves it is destroyed.
        port.reset();
        sim.reset();
        // Every opened simulator gets a 10 ms erase, whatever the caller passed, so erase steps
        // stay short.
        options.eraseMs = 10;
        sim = std::make_unique<PagerSim>(options);
        std::string error;
        ASSERT_TRUE(sim->Start(&error)) << error;
        port = std::make_unique<ToolPort>(sim->DevicePath());
        ASSERT_TRUE(port->IsOpen());
    }

    // The simulator with the tree of its cradle on ttyUSB<ttyNumber> below `sysroot`.
    void OpenInSysroot(const std::filesystem::path& sysroot, int ttyNumber) {
        PagerSimOptions options;
        options.sysroot = sysroot;
        options.ttyNumber = ttyNumber;
        Open(options);
    }

    void RunSteps(const std::vector<Step>& steps) {
        for (const auto& step : steps) {
            SCOPED_TRACE(step.what);
            // Exchange reads exactly as many bytes as the expected answer, so a step with an empty
            // answer checks that nothing is read.
            EXPECT_EQ(HexBytes(port->Exchange(step.request, step.answer.size())), HexBytes(step.answer));
        }
    }

    std::unique_ptr<PagerSim> sim;
    std::unique_ptr<ToolPort> port;
};

TEST_F(PagerSimTest, FirmwareUpdateFramesAreAnsweredAndReachTheFlash) {
    // Checksum 0xD9 is 0x75+0x62+0x02+0x00 with all-zero data; the bad copy uses 0xD8. For the
    // boot block, 0x75+0x62+0x01 plus sixteen 0xFF bytes is 0x10C8, so its checksum is 0xC8.
    const Bytes block0200 = Concat({0x02, 0x75, 0x62, 0x02, 0x00}, Concat(Bytes(16, 0x00), {0xD9, 0x03}));
    const Bytes block0200BadSum =
        Concat({0x02, 0x75, 0x62, 0x02, 0x00}, Concat(Bytes(16, 0x00), {0xD8, 0x03}));
    const Bytes bootBlock00 = Concat({0x02, 0x75, 0x62, 0x01, 0x00}, Concat(Bytes(16, 0xFF), {0xC8, 0x03}));
    // The order matters: a block write is refused until the update is begun and the flash erased,
    // and a bad checksum is refused even in the right phase.
    RunSteps({
        {"version read", kFirmwareVersionRead, kFirmwareVersionAnswer},
        {"block write before the erase", block0200, kRefusal},
        {"begin update", {0x02, 0x75, 0x60, 0xD5, 0x03}, kAck},
        {"erase", {0x02, 0x75, 0x63, 0xD8, 0x03}, kAck},
        {"block write", block0200, kAck},
        {"block write with a bad checksum", block0200BadSum, kRefusal},
        {"boot erase", {0x02, 0x75, 0x64, 0xD9, 0x03}, kAck},
        {"boot block write", bootBlock00, kAck},
        {"swap", {0x02, 0x75, 0x65, 0xDA, 0x03}, kAck},
        {"end update", {0x02, 0x75, 0x61, 0xD6, 0x03}, kAck},
    });

    const auto flash = sim->Firmware();
    // 128 KiB holds 8192 blocks of 16 bytes, so 0x1FFF is the last block.
    ASSERT_EQ(flash.size(), 128u * 1024u);
    auto block = [&](std::size_t number) {
        return Bytes(flash.begin() + number * 16, flash.begin() + number * 16 + 16);
    };
    EXPECT_EQ(block(0x0200), Bytes(16, 0x00));
    EXPECT_EQ(block(0x0100), Bytes(16, 0xFF)) << "erased";
    EXPECT_EQ(block(0x1FFF), Bytes(16, 0xFF)) << "erased";
    // Block 0 holds the 0xFF data written to the boot area, moved there by the swap.
    EXPECT_EQ(block(0x0000), Bytes(16, 0xFF)) << "swapped in from the staging area";
    EXPECT_EQ(sim->Phase(), FirmwarePhase::Normal);
    // The three counted writes are the refused early one, the good one and the boot block write.
    EXPECT_EQ(sim->CommandCount(0x75, 0x62), 3u) << "the frame with the bad checksum is not counted";

    const auto violations = sim->Violations();
    // Two violations are expected, in order: the write before the erase, then the wrong checksum.
    ASSERT_EQ(violations.size(), 2u);
    EXPECT_NE(violations[0].find("outside its phase"), std::string::npos) << violations[0];
    EXPECT_NE(violations[1].find("bad checksum 0xD8, expected 0xD9"), std::string::npos) << violations[1];
}

TEST_F(PagerSimTest, CodeplugFramesReadAndWriteTheCodeplug) {
    // Parameters 0x01 0x00 0x00 0x40 ask for 64 bytes at 0x0100, the slice taken from the fresh
    // codeplug. The checksum is 0x70+0x02+0x01+0x40 = 0xB3.
    const Bytes blockRead{0x02, 0x70, 0x02, 0x01, 0x00, 0x00, 0x40, 0xB3, 0x03};
    const auto fresh = sim->Codeplug();
    const Bytes block0100(fresh.begin() + 0x0100, fresh.begin() + 0x0140);
    // Data i*3+1 gives each of the 64 bytes a distinct value, so a shifted or partial write shows
    // up.
    Bytes data(64);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i * 3 + 1);
    // Writes the 64 bytes at 0x0140, right after the block that was read.
    const Bytes blockWrite = Request(0x70, 0x01, Concat({0x01, 0x40, 0x00, 0x40}, data));
    RunSteps({
        {"block read before the open", blockRead, kRefusal},
        {"open read", {0x02, 0x70, 0x22, 0x92, 0x03}, kAck},
        {"block read", blockRead, Response(0x03, Concat({0x01, 0x00, 0x00, 0x40}, block0100))},
        {"close", {0x02, 0x70, 0x21, 0x91, 0x03}, kAck},
        {"version read", kCodeplugVersionRead, kCodeplugVersionAnswer},
        {"block write before the open", blockWrite, kRefusal},
        {"open write", {0x02, 0x70, 0x20, 0x90, 0x03}, kAck},
        {"block write", blockWrite, kAck},
        {"closing command", {0x02, 0x70, 0x72, 0xE2, 0x03}, kAck},
    });

    // The fresh pager's own bytes and model code, as the tool carries them over.
    EXPECT_EQ(Bytes(block0100.begin() + 0x10, block0100.begin() + 0x1A), Text("SN47110815"));
    EXPECT_EQ(Bytes(block0100.begin() + 0x2A, block0100.begin() + 0x32), Text("VP100US1"));
    EXPECT_EQ(Bytes(block0100.begin() + 0x3F, block0100.end()), Bytes{'I'});
    const auto codeplug = sim->Codeplug();
    EXPECT_EQ(Bytes(codeplug.begin() + 0x0140, codeplug.begin() + 0x0180), data);
    // Nothing before the written range changes, including the read block.
    EXPECT_EQ(Bytes(codeplug.begin(), codeplug.begin() + 0x0140),
              Bytes(fresh.begin(), fresh.begin() + 0x0140));
    // The run ends after the closing command; its two violations are the block read and block
    // write sent before an open.
    EXPECT_TRUE(sim->WaitForRunEnd(kWaitMs));
    EXPECT_EQ(sim->Violations().size(), 2u);
}

TEST_F(PagerSimTest, FaultRulesFireTheStatedNumberOfTimes) {
    // Raises the checksum byte, just before the trailing 0x03, by one.
    Bytes spoiled = kFirmwareVersionAnswer;
    ++spoiled[spoiled.size() - 2];
    const Bytes noisy = Concat({0x55, 0xAA, 0x00}, kFirmwareVersionAnswer);
    const Bytes& v = kFirmwareVersionAnswer;
    struct Case {
        const char* rule;
        std::vector<Bytes> answers; // to four version reads
        std::uint32_t fired;
    };
    // nth picks the first matching frame to act on and count how many times it fires, with 0
    // meaning every time. Silence leaves the first read unanswered. Split and delay still deliver
    // the full answer. The 75:62 rule never fires because only version reads are sent.
    const Case cases[] = {
        {"cmd=75:70,nth=2,count=2,action=refuse", {v, kRefusal, kRefusal, v}, 2},
        {"cmd=75:70,action=silence", {{}, v, v, v}, 1},
        {"cmd=75:70,nth=3,action=badsum", {v, v, spoiled, v}, 1},
        {"cmd=75:70,count=0,action=noise,noise=55AA00", {noisy, noisy, noisy, noisy}, 4},
        {"cmd=75:70,count=2,action=split,ms=20", {v, v, v, v}, 2},
        {"cmd=75:70,nth=4,action=delay,ms=30", {v, v, v, v}, 1},
        {"cmd=75:62,count=0,action=silence", {v, v, v, v}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        Open({});
        std::string error;
        const auto rule = ParseFaultRule(c.rule, &error);
        ASSERT_TRUE(rule) << error;
        // AddRule returns the index that FiredCount later takes.
        const std::size_t index = sim->AddRule(*rule);
        for (const auto& answer : c.answers)
            EXPECT_EQ(HexBytes(port->Exchange(kFirmwareVersionRead, answer.size())), HexBytes(answer));
        // Nothing is left over on the line: the following answer is the first thing that comes.
        EXPECT_EQ(HexBytes(port->Exchange(kCodeplugVersionRead, kCodeplugVersionAnswer.size())),
                  HexBytes(kCodeplugVersionAnswer));
        EXPECT_EQ(sim->FiredCount(index), c.fired);
        // Each version read is counted, whether it was refused, silenced or answered normally.
        EXPECT_EQ(sim->CommandCount(0x75, 0x70), 4u);
    }
}

TEST_F(PagerSimTest, RecordsTheTerminalSettingsFoundAtTheFirstByte) {
    struct Case {
        const char* what;
        bool linkSettings;
        std::uint32_t speed;
        int stopBits;
        bool canonical;
        bool echo;
        std::vector<const char*> violations;
        bool dirtyPort;
    };
    const Case cases[] = {
        {"set up as the link needs", true, 57600, 2, false, false, {}, false},
        {"left as plugged in", false, 9600, 1, true, true, {"57600", "stop bit", "canonical", "echo"}, false},
        // cfmakeraw leaves hardware and input flow control and parity checking as it found them.
        {"dirty port made raw the usual way",
         true,
         57600,
         2,
         false,
         false,
         {"CRTSCTS", "IXOFF", "INPCK"},
         true},
        {"dirty port left as it was",
         false,
         0,
         1,
         true,
         true,
         {"CRTSCTS", "IXOFF", "INPCK", "PARMRK", "57600"},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        port.reset();
        sim.reset();
        PagerSimOptions options;
        options.dirtyPort = c.dirtyPort;
        sim = std::make_unique<PagerSim>(options);
        ASSERT_TRUE(sim->Start());
        // The tool opens the slave side directly. linkSettings decides whether it sets up the line
        // before writing, so the simulator sees either the link's settings or what the port was
        // left with.
        ToolPort tool(sim->SlavePath(), c.linkSettings);
        ASSERT_TRUE(tool.IsOpen());
        tool.Write(kFirmwareVersionRead);
        // Waiting for the first command makes sure the settings found at its first byte have been
        // recorded.
        ASSERT_TRUE(sim->WaitForCommand(0x75, 0x70, 1, kWaitMs));
        const auto terminal = sim->Terminal();
        ASSERT_TRUE(terminal);
        EXPECT_EQ(terminal->speed, c.speed);
        EXPECT_EQ(terminal->dataBits, 8);
        EXPECT_FALSE(terminal->parity);
        EXPECT_EQ(terminal->stopBits, c.stopBits);
        EXPECT_EQ(terminal->canonical, c.canonical);
        EXPECT_EQ(terminal->echo, c.echo);
        const auto transcript = sim->Transcript();
        ASSERT_FALSE(transcript.empty());
        // The settings are the first transcript entry, and their violations ride on that entry.
        EXPECT_EQ(transcript.front().meaning.rfind("terminal settings: ", 0), 0u)
            << transcript.front().meaning;
        const auto& found = transcript.front().violations;
        if (c.violations.empty()) {
            EXPECT_TRUE(found.empty()) << found.front();
        }
        for (const char* expected : c.violations) {
            // Each expected text only has to occur in some violation, so extra violations do not
            // fail the case.
            EXPECT_TRUE(std::any_of(found.begin(), found.end(), [&](const std::string& v) {
                return v.find(expected) != std::string::npos;
            })) << expected;
        }
    }
}

TEST_F(PagerSimTest, UnplugHangsUpTheToolAndRemovesTheCradle) {
    const testsupport::TempDir sysroot("pager-sim-unplug");
    const std::filesystem::path& root = sysroot.Path();
    OpenInSysroot(root, 4);
    // With a sysroot, the device path is the cradle's /dev link, here ttyUSB4.
    EXPECT_EQ(sim->DevicePath(), (root / "dev" / "ttyUSB4").string());
    EXPECT_EQ(HexBytes(port->Exchange(kFirmwareVersionRead, kFirmwareVersionAnswer.size())),
              HexBytes(kFirmwareVersionAnswer));

    sim->Unplug();
    pollfd fd{port->Fd(), POLLIN, 0};
    // After the unplug, poll must wake within the read timeout with POLLHUP set.
    ASSERT_EQ(poll(&fd, 1, kReadTimeoutMs), 1);
    EXPECT_NE(fd.revents & POLLHUP, 0);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(root / "dev" / "ttyUSB4")));
    // Unplugging without a replug removes the whole cradle tree.
    EXPECT_TRUE(std::filesystem::is_empty(root));
}

// A pulled cradle first swallows what the tool writes, then hangs up, then loses its node; plugged
// in again while the tool holds the old port, it comes back under the next number.
TEST_F(PagerSimTest, UnplugTimelineEndsInAReplugUnderTheNextNumber) {
    const testsupport::TempDir sysroot("pager-sim-replug");
    const std::filesystem::path& root = sysroot.Path();
    OpenInSysroot(root, 2);
    EXPECT_TRUE(std::filesystem::exists(CradleUdevEntry(root, 2)));

    // The pulled cradle stays silent for 300 ms, and its node then lingers for another 300 ms
    // before the replug.
    UnplugPlan plan;
    plan.vanishMs = 300;
    plan.nodeLingerMs = 300;
    plan.replug = true;
    // The unplug runs on its own thread so the test can probe each stage; after the join the node
    // is gone and the replug is done.
    std::thread puller([&] { sim->Unplug(plan); });
    // 100 ms in, still inside the silent period, the version read must get no answer.
    platform::Clock::Sleep(100);
    EXPECT_TRUE(port->Exchange(kFirmwareVersionRead, kFirmwareVersionAnswer.size()).empty());
    pollfd fd{port->Fd(), POLLIN, 0};
    ASSERT_EQ(poll(&fd, 1, kReadTimeoutMs), 1);
    EXPECT_NE(fd.revents & POLLHUP, 0);
    // After the hangup the /dev node still lingers.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(root / "dev" / "ttyUSB2")));
    puller.join();

    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(root / "dev" / "ttyUSB2")));
    EXPECT_FALSE(std::filesystem::exists(CradleUdevEntry(root, 2)));
    // The old port is still held, so the replugged cradle takes the next number, 3.
    EXPECT_EQ(sim->DevicePath(), (root / "dev" / "ttyUSB3").string());
    EXPECT_TRUE(std::filesystem::exists(CradleUdevEntry(root, 3)));
    ToolPort again(sim->DevicePath());
    ASSERT_TRUE(again.IsOpen());
    EXPECT_EQ(HexBytes(again.Exchange(kFirmwareVersionRead, kFirmwareVersionAnswer.size())),
              HexBytes(kFirmwareVersionAnswer));
    // The old port is released first, so Stop can then remove the replugged tree and leave the
    // root empty.
    port.reset();
    sim->Stop();
    EXPECT_TRUE(std::filesystem::is_empty(root));
}

} // namespace
