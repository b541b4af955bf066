#include "serial/SerialChannel.h"
#include "platform/Clock.h"
#include "platform/Event.h"
#include "serial/ReceiveState.h"
#include "tests/serial/PtyPair.h"
#include "tests/support/RecordingBoxes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <time.h>
#include <utility>
#include <vector>

using platform::WAIT_OBJECT_0;
using platform::WAIT_TIMEOUT;

namespace {

// Stands in for the response decoder of one link: keeps every byte it is handed with its
// position in m_rxBuffer, can hold the watch thread on the next byte until the test lets it go,
// and can claim to be inside a frame (which makes a burst wait out the inter-character gap).
struct Seen {
    int pos;
    std::uint8_t byte;
    bool operator==(const Seen&) const = default;
};

class CRecordingLink final : public CReceiveState {
public:
    CRecordingLink() {
        m_hResponseEvent.Replace(std::make_shared<platform::Event>(platform::Event::Reset::Auto));
    }
    ~CRecordingLink() { m_hResponseEvent.Close(); }

    void DecodeResponseByte() override {
        const int pos = m_nRxReadPos;
        const std::uint8_t byte = m_rxBuffer[m_nRxReadPos++];
        {
            std::lock_guard lock(m_seenMutex);
            m_seen.push_back({pos, byte});
        }
        if (platform::Event* entered = m_holdEntered.exchange(nullptr)) {
            entered->Set();
            m_holdRelease.load()->Wait(platform::INFINITE);
        }
        m_byDecoderState = m_bClaimInFrame ? 1 : 0;
    }

    std::vector<Seen> TakeSeen() {
        std::lock_guard lock(m_seenMutex);
        return std::exchange(m_seen, {});
    }

    std::atomic<bool> m_bClaimInFrame{false};
    std::atomic<platform::Event*> m_holdEntered{nullptr};
    std::atomic<platform::Event*> m_holdRelease{nullptr};

private:
    std::mutex m_seenMutex;
    std::vector<Seen> m_seen;
};

// Watch threads alive in the process, found by their name.
int WatchThreads() {
    int n = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (std::getline(comm, name) && name == "ThreadWatchComm")
            ++n;
    }
    return n;
}

// A thread names itself once it runs and leaves the task list a moment after its join.
bool WatchThreadsBecome(int n) {
    for (int i = 0; i < 2000; ++i) {
        if (WatchThreads() == n)
            return true;
        platform::Clock::Sleep(1);
    }
    return false;
}

double ProcessCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

constexpr std::uint32_t kBaud = 57600;
constexpr std::uint8_t kByteSize = 8;

class SerialChannelTest : public ::testing::Test {
protected:
    void TearDown() override {
        Release(); // a test that stopped early may have left the watch thread held
        m_link.m_holdEntered = nullptr;
        m_channel.Close();
    }

    // Holds the watch thread on the first byte it decodes; returns once it is held.
    void HoldOnByte(std::uint8_t byte) {
        m_link.m_holdRelease = &m_release;
        m_link.m_holdEntered = &m_entered;
        m_pty.Write({byte});
        ASSERT_EQ(m_entered.Wait(5000), WAIT_OBJECT_0);
    }
    void Release() { m_release.Set(); }

    testsupport::RecordingBoxes m_messages; // outlives the channel, whose thread may report
    PtyPair m_pty;
    platform::Event m_entered{platform::Event::Reset::Manual};
    platform::Event m_release{platform::Event::Reset::Manual};
    CRecordingLink m_link;
    CSerialChannel m_channel{m_link, m_messages}; // destroyed before the events its thread may be held on
};

} // namespace

TEST(ReceiveRing, HoldsOneByteFewerThanItsSlotsUntilCleared) {
    auto ring = std::make_unique<CReceiveRing>();
    for (int i = 0; i < CReceiveRing::SIZE - 1; ++i)
        ASSERT_EQ(ring->Push(static_cast<std::uint8_t>(i)), 1);
    EXPECT_EQ(ring->GetCount(), CReceiveRing::SIZE - 1);
    EXPECT_EQ(ring->Push(0xAA), 0);
    EXPECT_EQ(ring->GetCount(), CReceiveRing::SIZE - 1);
    ring->Clear();
    EXPECT_EQ(ring->GetCount(), 0);
    EXPECT_EQ(ring->Push(0xAA), 1);
    EXPECT_EQ(ring->GetCount(), 1);
}

TEST_F(SerialChannelTest, AppliesTheLineSettingsInRawMode) {
    struct Case {
        std::uint32_t baud;
        std::uint8_t byteSize, stopBits, parity;
        speed_t speed;
        tcflag_t cflags; // CSIZE, CSTOPB and parity bits expected
    };
    const Case cases[] = {
        {57600, 8, platform::TWOSTOPBITS, platform::NOPARITY, B57600, CS8 | CSTOPB},
        {9600, 8, platform::ONESTOPBIT, platform::NOPARITY, B9600, CS8},
        {115200, 8, platform::TWOSTOPBITS, platform::NOPARITY, B115200, CS8 | CSTOPB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.baud);
        ASSERT_EQ(m_channel.Open(m_pty.Path(), c.baud, c.byteSize, c.stopBits, c.parity), 1);
        EXPECT_EQ(m_channel.m_bOpen, 1);
        const termios t = m_pty.SlaveSettings();
        EXPECT_EQ(cfgetospeed(&t), c.speed);
        EXPECT_EQ(cfgetispeed(&t), c.speed);
        EXPECT_EQ(t.c_cflag & (CSIZE | CSTOPB | PARENB | PARODD | CMSPAR), c.cflags);
        EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), tcflag_t{CLOCAL | CREAD});
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
        EXPECT_EQ(t.c_iflag & (ICRNL | IXON | ISTRIP), 0u);
        EXPECT_EQ(t.c_oflag & OPOST, 0u);
        m_channel.Close();
        EXPECT_EQ(m_channel.m_bOpen, 0);
    }
    EXPECT_TRUE(m_messages.Seen().empty());
}

TEST_F(SerialChannelTest, RefusedSettingsFailQuietlyAndReleaseThePort) {
    struct Case {
        std::uint32_t baud;
        std::uint8_t byteSize, stopBits, parity;
    };
    const Case refused[] = {
        {0, 8, platform::TWOSTOPBITS, platform::NOPARITY},
        {12345, 8, platform::TWOSTOPBITS, platform::NOPARITY},
        {57600, 9, platform::TWOSTOPBITS, platform::NOPARITY},
        {57600, 8, platform::ONE5STOPBITS, platform::NOPARITY},
        {57600, 8, platform::TWOSTOPBITS, 5},
        // A pseudo-terminal always works with 8 bits and no parity: it takes the settings but does
        // not report them back.
        {57600, 7, platform::TWOSTOPBITS, platform::EVENPARITY},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(testing::Message()
                     << c.baud << " " << int(c.byteSize) << " " << int(c.stopBits) << " " << int(c.parity));
        EXPECT_EQ(m_channel.Open(m_pty.Path(), c.baud, c.byteSize, c.stopBits, c.parity), 0);
        EXPECT_EQ(m_channel.m_bOpen, 0);
    }
    EXPECT_TRUE(m_messages.Seen().empty());
    // Had a refused open kept the device, it would still be locked against this one.
    EXPECT_EQ(m_channel.Open(m_pty.Path(), kBaud, kByteSize, platform::TWOSTOPBITS, platform::NOPARITY), 1);
}

TEST_F(SerialChannelTest, UnavailableDeviceIsReportedAndNothingRuns) {
    CRecordingLink otherLink;
    CSerialChannel other(otherLink, m_messages);
    ASSERT_EQ(m_channel.Open(m_pty.Path(), kBaud, kByteSize, platform::TWOSTOPBITS, platform::NOPARITY), 1);

    const std::string paths[] = {"/dev/corvane-no-such-port", m_pty.Path()}; // absent, held by m_channel
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        EXPECT_EQ(other.Open(path, kBaud, kByteSize, platform::TWOSTOPBITS, platform::NOPARITY), 0);
        EXPECT_EQ(other.m_bOpen, 0);
        const std::uint8_t byte = 0x55;
        EXPECT_EQ(other.Write(&byte, 1), 0u);
    }
    const auto requests = m_messages.Seen();
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& request : requests) {
        EXPECT_EQ(request.text, "Unable to connect to device. ");
        EXPECT_EQ(request.caption, "");
        EXPECT_EQ(request.flags, platform::MB_OK);
        EXPECT_TRUE(request.waits);
    }
    EXPECT_TRUE(WatchThreadsBecome(1)); // m_channel's only
    m_channel.Close();
    EXPECT_TRUE(WatchThreadsBecome(0));
}

TEST_F(SerialChannelTest, WritesOnlyWhileOpen) {
    const std::vector<std::uint8_t> bytes{0x02, 0x75, 0x70, 0xE5, 0x03};
    EXPECT_EQ(m_channel.Write(bytes.data(), 5), 0u);
    ASSERT_EQ(m_channel.Open(m_pty.Path(), kBaud, kByteSize, platform::TWOSTOPBITS, platform::NOPARITY), 1);
    EXPECT_EQ(m_channel.Write(bytes.data(), 5), 5u);
    EXPECT_EQ(m_pty.Read(5), bytes);
    m_channel.Close();
    EXPECT_EQ(m_channel.Write(bytes.data(), 5), 0u);
    EXPECT_TRUE(m_pty.Read(1, 50).empty());
}

// 600 queued bytes: reads of 522 and 78, each handed over from position 0, one event at the end.
TEST_F(SerialChannelTest, QueuedBytesAreReadInPiecesOfAtMost522WithOneEvent) {
    ASSERT_EQ(m_channel.Open(m_pty.Path(), kBaud, kByteSize, platform::TWOSTOPBITS, platform::NOPARITY), 1);
    HoldOnByte(0xEE);
    std::vector<std::uint8_t> bulk(600);
    for (std::size_t i = 0; i < bulk.size(); ++i)
        bulk[i] = static_cast<std::uint8_t>(i * 7);
    m_pty.Write(bulk);
    ASSERT_TRUE(m_pty.WaitQueued(600));
    Release();

    ASSERT_EQ(m_link.m_hResponseEvent.Wait(5000), WAIT_OBJECT_0);
    std::vector<Seen> expected{{0, 0xEE}};
    for (std::size_t i = 0; i < bulk.size(); ++i)
        expected.push_back({static_cast<int>(i < 522 ? i : i - 522), bulk[i]});
    EXPECT_EQ(m_link.TakeSeen(), expected);
    EXPECT_EQ(m_link.m_hResponseEvent.Wait(100), WAIT_TIMEOUT);
}

// A burst that would overfill the ring loses those reads, says so without blocking the thread, and
// leaves the ring empty for the next burst. A slow line keeps the burst together while the
// terminal refills its small input queue.
TEST_F(SerialChannelTest, BurstOverTheRingLimitReportsBuffFullThenDecodesNormally) {
    ASSERT_EQ(m_channel.Open(m_pty.Path(), 300, kByteSize, platform::TWOSTOPBITS, platform::NOPARITY), 1);
    m_link.m_bClaimInFrame = true;
    HoldOnByte(0x02);
    const std::vector<std::uint8_t> bulk(11000, 0x5A);
    m_pty.Write(bulk);
    Release();

    ASSERT_EQ(m_link.m_hResponseEvent.Wait(20000), WAIT_OBJECT_0);
    const std::size_t taken = m_link.TakeSeen().size();
    EXPECT_LE(taken, std::size_t(CReceiveRing::SIZE - 1));
    EXPECT_GE(taken, std::size_t(CReceiveRing::SIZE - CSerialChannel::MAX_READ));
    const auto requests = m_messages.Seen();
    ASSERT_FALSE(requests.empty());
    for (const auto& request : requests) {
        EXPECT_EQ(request.text, "buff full");
        EXPECT_FALSE(request.waits);
    }
    EXPECT_GE(m_channel.LostReads(), 1u);

    m_link.m_bClaimInFrame = false;
    m_pty.Write({0x02, 0x80, 0x06, 0x86, 0x03});
    ASSERT_EQ(m_link.m_hResponseEvent.Wait(5000), WAIT_OBJECT_0);
    EXPECT_EQ(m_link.TakeSeen(), (std::vector<Seen>{{0, 0x02}, {1, 0x80}, {2, 0x06}, {3, 0x86}, {4, 0x03}}));
    EXPECT_EQ(m_messages.Seen().size(), requests.size());
}

TEST_F(SerialChannelTest, CloseEndsTheWaitingThreadAtOnceAndOpenStartsAgain) {
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(m_channel.Open(m_pty.Path(), kBaud, kByteSize, platform::TWOSTOPBITS, platform::NOPARITY),
                  1);
        EXPECT_EQ(m_link.m_bCommRunning, 1);
        EXPECT_TRUE(WatchThreadsBecome(1));
        m_pty.Write({0x02, 0x80, 0x06, 0x86, 0x03});
        ASSERT_EQ(m_link.m_hResponseEvent.Wait(5000), WAIT_OBJECT_0);
        EXPECT_EQ(m_link.TakeSeen().size(), 5u);

        platform::Clock::Sleep(50); // the thread is back in its wait
        const auto start = std::chrono::steady_clock::now();
        m_channel.Close();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
        EXPECT_TRUE(WatchThreadsBecome(0));
        EXPECT_EQ(m_channel.m_bOpen, 0);
        EXPECT_EQ(m_link.m_bCommRunning, 0);
    }
}

// Each channel feeds its own link. A second channel, made and opened while the first one is open,
// must neither stop the first one's watch thread nor take its bytes; closing it leaves the first
// one receiving still.
TEST_F(SerialChannelTest, SecondChannelLeavesTheFirstOneReceiving) {
    const std::vector<std::uint8_t> ack{0x02, 0x80, 0x06, 0x86, 0x03};
    const std::vector<Seen> seenAck{{0, 0x02}, {1, 0x80}, {2, 0x06}, {3, 0x86}, {4, 0x03}};
    ASSERT_EQ(m_channel.Open(m_pty.Path(), kBaud, kByteSize, platform::TWOSTOPBITS, platform::NOPARITY), 1);
    ASSERT_TRUE(WatchThreadsBecome(1));
    {
        PtyPair secondPty;
        CRecordingLink secondLink;
        CSerialChannel second(secondLink, m_messages);
        ASSERT_EQ(second.Open(secondPty.Path(), kBaud, kByteSize, platform::TWOSTOPBITS, platform::NOPARITY),
                  1);
        EXPECT_TRUE(WatchThreadsBecome(2));
        EXPECT_EQ(m_link.m_bCommRunning, 1);

        m_pty.Write(ack);
        ASSERT_EQ(m_link.m_hResponseEvent.Wait(5000), WAIT_OBJECT_0);
        EXPECT_EQ(m_link.TakeSeen(), seenAck);
        EXPECT_EQ(secondLink.m_hResponseEvent.Wait(100), WAIT_TIMEOUT);
        EXPECT_TRUE(secondLink.TakeSeen().empty());

        secondPty.Write(ack);
        ASSERT_EQ(secondLink.m_hResponseEvent.Wait(5000), WAIT_OBJECT_0);
        EXPECT_EQ(secondLink.TakeSeen(), seenAck);
        EXPECT_TRUE(m_link.TakeSeen().empty());
        second.Close();
    }
    EXPECT_TRUE(WatchThreadsBecome(1));
    EXPECT_EQ(m_link.m_bCommRunning, 1);
    m_pty.Write(ack);
    ASSERT_EQ(m_link.m_hResponseEvent.Wait(5000), WAIT_OBJECT_0);
    EXPECT_EQ(m_link.TakeSeen(), seenAck);
}

// When the far end goes away the port reports a hang-up for good; the thread must stop waiting on
// it rather than spin.
TEST_F(SerialChannelTest, HangUpEndsTheWatchWithoutSpinning) {
    ASSERT_EQ(m_channel.Open(m_pty.Path(), kBaud, kByteSize, platform::TWOSTOPBITS, platform::NOPARITY), 1);
    m_pty.CloseMaster();

    const double cpuBefore = ProcessCpuMs();
    platform::Clock::Sleep(2000);
    EXPECT_LT(ProcessCpuMs() - cpuBefore, 100.0);
    EXPECT_TRUE(WatchThreadsBecome(0));

    const std::uint8_t byte = 0x55;
    EXPECT_EQ(m_channel.Write(&byte, 1), 0u);
    m_channel.Close();
    EXPECT_TRUE(m_messages.Seen().empty());
}

// A pager flooding the line fills the ring read after read. Each report would open another box
// inside the last one, so the technician is told once per open; the count keeps the rest.
TEST_F(SerialChannelTest, FloodIsReportedOncePerOpenAndCounted) {
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(m_channel.Open(m_pty.Path(), 300, kByteSize, platform::TWOSTOPBITS, platform::NOPARITY), 1);
        EXPECT_EQ(m_channel.LostReads(), 0u);
        // Inside a frame the burst goes on while bytes keep coming, so the ring fills up.
        m_link.m_bClaimInFrame = true;
        m_pty.Write(std::vector<std::uint8_t>(CReceiveRing::SIZE + 6 * CSerialChannel::MAX_READ, 0x5A));
        ASSERT_EQ(m_link.m_hResponseEvent.Wait(20000), WAIT_OBJECT_0);
        m_link.m_bClaimInFrame = false;
        m_link.TakeSeen();
        EXPECT_GE(m_channel.LostReads(), 5u);
        const auto requests = m_messages.Seen();
        ASSERT_EQ(requests.size(), static_cast<std::size_t>(round + 1));
        EXPECT_EQ(requests.back().text, "buff full");
        m_channel.Close();
    }
}

// A terminal program may leave hardware or software flow control, parity checking and marking, a
// zero speed and a line discipline on the port; the port keeps them across opens. None may survive.
TEST_F(SerialChannelTest, SettingsLeftByAnotherProgramAreAllReplaced) {
    termios dirty = m_pty.SlaveSettings();
    dirty.c_cflag |= CRTSCTS | HUPCL;
    dirty.c_cflag &= ~(CLOCAL | CREAD);
    dirty.c_iflag |= IXON | IXOFF | IXANY | INPCK | PARMRK | ISTRIP | ICRNL;
    dirty.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
    dirty.c_oflag |= OPOST;
    dirty.c_cc[VMIN] = 4;
    dirty.c_cc[VTIME] = 9;
    cfsetispeed(&dirty, B0);
    cfsetospeed(&dirty, B0);
    ASSERT_TRUE(m_pty.SetSlaveSettings(dirty));

    ASSERT_EQ(m_channel.Open(m_pty.Path(), kBaud, kByteSize, platform::TWOSTOPBITS, platform::NOPARITY), 1);
    const termios t = m_pty.SlaveSettings();
    EXPECT_EQ(cfgetospeed(&t), speed_t{B57600});
    EXPECT_EQ(cfgetispeed(&t), speed_t{B57600});
    EXPECT_EQ(t.c_cflag & (CRTSCTS | CLOCAL | CREAD | CSTOPB | CSIZE),
              tcflag_t{CLOCAL | CREAD | CSTOPB | CS8});
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | IXANY | INPCK | PARMRK | ISTRIP | ICRNL), 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_cc[VMIN], 0);
    EXPECT_EQ(t.c_cc[VTIME], 0);

    // The settings hold: a frame passes through unchanged.
    const std::vector<std::uint8_t> frame{0x02, 0x75, 0x70, 0xE5, 0x03};
    EXPECT_EQ(m_channel.Write(frame.data(), 5), 5u);
    EXPECT_EQ(m_pty.Read(5), frame);
}

// Well-behaved serial tools leave a port as they found it, HUPCL included.
TEST_F(SerialChannelTest, CloseRestoresThePreviousSettings) {
    termios before = m_pty.SlaveSettings();
    before.c_cflag |= CRTSCTS | HUPCL;
    before.c_iflag |= IXON | IXOFF | ICRNL;
    before.c_lflag |= ICANON | ECHO;
    before.c_oflag |= OPOST;
    cfsetispeed(&before, B19200);
    cfsetospeed(&before, B19200);
    ASSERT_TRUE(m_pty.SetSlaveSettings(before));
    before = m_pty.SlaveSettings(); // as the terminal holds them

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(m_channel.Open(m_pty.Path(), kBaud, kByteSize, platform::TWOSTOPBITS, platform::NOPARITY),
                  1);
        EXPECT_NE(m_pty.SlaveSettings().c_lflag & ICANON, before.c_lflag & ICANON);
        m_channel.Close();
        const termios after = m_pty.SlaveSettings();
        EXPECT_EQ(after.c_iflag, before.c_iflag);
        EXPECT_EQ(after.c_oflag, before.c_oflag);
        EXPECT_EQ(after.c_cflag, before.c_cflag);
        EXPECT_EQ(after.c_lflag, before.c_lflag);
        EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&before));
        EXPECT_EQ(0, std::memcmp(after.c_cc, before.c_cc, sizeof after.c_cc));
    }
}

// Bytes that reached the port before it was set up (at another speed) are not the pager's.
TEST_F(SerialChannelTest, BytesFromBeforeTheOpenAreNotDecoded) {
    termios previous = m_pty.SlaveSettings();
    cfmakeraw(&previous);
    cfsetispeed(&previous, B9600);
    cfsetospeed(&previous, B9600);
    ASSERT_TRUE(m_pty.SetSlaveSettings(previous));
    m_pty.Write({0x02, 0x80, 0x06, 0x86, 0x03});
    ASSERT_TRUE(m_pty.WaitQueued(5));
    ASSERT_EQ(m_channel.Open(m_pty.Path(), kBaud, kByteSize, platform::TWOSTOPBITS, platform::NOPARITY), 1);
    EXPECT_EQ(m_link.m_hResponseEvent.Wait(200), WAIT_TIMEOUT);
    EXPECT_TRUE(m_link.TakeSeen().empty());
}

// A pager pausing inside its answer: the burst waits for the frame's rest instead of ending and
// starting the decoder over on the second piece.
TEST_F(SerialChannelTest, PauseInsideAFrameKeepsTheBurstTogether) {
    ASSERT_EQ(m_channel.Open(m_pty.Path(), kBaud, kByteSize, platform::TWOSTOPBITS, platform::NOPARITY), 1);
    m_link.m_bClaimInFrame = true;
    m_pty.Write({0x02, 0x80});
    const timespec pause{0, 8'000'000}; // wire time, which the test clock does not speed up
    nanosleep(&pause, nullptr);
    m_link.m_bClaimInFrame = false;
    m_pty.Write({0x06, 0x86, 0x03});
    ASSERT_EQ(m_link.m_hResponseEvent.Wait(5000), WAIT_OBJECT_0);
    platform::Clock::Sleep(50);
    EXPECT_EQ(m_link.TakeSeen().size(), 5u);
    EXPECT_EQ(m_link.m_hResponseEvent.Wait(100), WAIT_TIMEOUT);
}

// When the cradle goes, the waiting step is released at once instead of waiting out its time.
TEST_F(SerialChannelTest, HangUpReleasesTheWaitingStepAtOnce) {
    ASSERT_EQ(m_channel.Open(m_pty.Path(), kBaud, kByteSize, platform::TWOSTOPBITS, platform::NOPARITY), 1);
    EXPECT_FALSE(m_channel.LinkGone());
    m_pty.CloseMaster();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(m_link.m_hResponseEvent.Wait(5000), platform::WAIT_FAILED);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
    EXPECT_TRUE(m_channel.LinkGone());
    m_channel.Close();
    EXPECT_TRUE(m_channel.LinkGone()); // still known after the run closed the port
    EXPECT_TRUE(m_messages.Seen().empty());
}

// A write refused by a device on its way out counts as the link gone, before any hang-up is seen.
TEST_F(SerialChannelTest, RefusedWriteMarksTheLinkGone) {
    ASSERT_EQ(m_channel.Open(m_pty.Path(), kBaud, kByteSize, platform::TWOSTOPBITS, platform::NOPARITY), 1);
    m_channel.Close(); // no watch thread: only the write can tell
    ASSERT_EQ(m_channel.Open(m_pty.Path(), kBaud, kByteSize, platform::TWOSTOPBITS, platform::NOPARITY), 1);
    m_pty.CloseMaster();
    const std::uint8_t byte = 0x55;
    m_channel.Write(&byte, 1);
    EXPECT_TRUE(m_channel.LinkGone());
    EXPECT_EQ(m_link.m_hResponseEvent.Wait(5000), platform::WAIT_FAILED);
}
