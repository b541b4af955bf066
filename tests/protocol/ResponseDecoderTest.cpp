/*
 * Drives the pager link's response decoder byte by byte through its receive buffer, and checks
 * which frames set the status and what they write into the answer area. FeedBurst zeroes the
 * decoder state before its bytes, as a receive event does, while FeedPiece carries on from the
 * current state, so a frame can span pieces but not bursts. Frame builds a response whose checksum
 * sums the 0x80 marker and the body. PagerLinkProbe fills the answer area with a marker byte so
 * that untouched bytes show. Further tests check that two links decode independently and that
 * CreateResponseEvent swaps in a fresh event.
 */
#include "platform/Event.h"
#include "run/PagerLink.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

struct PagerLinkProbe {
    static void FillAnswer(CPagerLink& link, std::uint8_t byte) {
        for (auto& b : link.m_abyAnswer)
            b = byte;
    }
};

namespace {

// Marks answer bytes the decoder has not written; SetUp puts it in every byte of the answer area.
constexpr std::uint8_t kUntouched = 0xEE;

// Hands the bytes to the link's decoder as the watch thread does with one read inside a burst:
// the decoder goes on from where it stands, so the bytes may continue a frame.
void FeedPiece(CPagerLink& link, const Bytes& bytes) {
    // Both positions restart at 0 for each piece. Since every byte is decoded as soon as it is
    // written, the loop below ends only once the decoder has moved its read position up to the
    // write position.
    link.m_nRxReadPos = 0;
    link.m_nRxWritePos = 0;
    for (std::uint8_t b : bytes) {
        link.m_rxBuffer[link.m_nRxWritePos++] = b;
        while (link.m_nRxReadPos != link.m_nRxWritePos)
            link.DecodeResponseByte();
    }
}

// The bytes as one burst of one read: a receive event starts the decoder afresh.
void FeedBurst(CPagerLink& link, const Bytes& bytes) {
    // Zeroing the state drops any frame left unfinished by earlier bytes, which is why a frame
    // split over two bursts is lost.
    link.m_byDecoderState = 0;
    FeedPiece(link, bytes);
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Start, marker, then the body with its checksum and the end byte.
Bytes Frame(const Bytes& body, std::uint8_t flipChecksum = 0, std::uint8_t end = 0x03) {
    // Summing starts at the marker and wraps at 256; the start byte is not counted. For the ack
    // body {0x06}, 0x80 + 0x06 = 0x86, as in kAck. flipChecksum XORs bits into the sum to damage
    // it.
    std::uint8_t sum = 0x80;
    for (std::uint8_t b : body)
        sum = static_cast<std::uint8_t>(sum + b);
    return Cat({{0x02, 0x80}, body, {static_cast<std::uint8_t>(sum ^ flipChecksum), end}});
}

Bytes Counting(std::size_t n, std::uint8_t first) {
    Bytes data(n);
    std::iota(data.begin(), data.end(), first);
    return data;
}

const Bytes kAck{0x02, 0x80, 0x06, 0x86, 0x03};
const Bytes kRefusal{0x02, 0x80, 0x15, 0x95, 0x03};
// Checksum 0x11 is 0x80 + 0x71 + 0x00 + 0x05 plus the five letters R0108, taken modulo 256.
const Bytes kVersion{0x02, 0x80, 0x71, 0x00, 0x05, 0x52, 0x30, 0x31, 0x30, 0x38, 0x11, 0x03};
const Bytes kBlockData = Counting(64, 0x10);
// Code 0x03, then four header bytes ending in the length 0x40, then 64 data bytes, the checksum
// and the end byte: 73 bytes.
const Bytes kBlockAnswer = Frame(Cat({{0x03, 0x01, 0x00, 0x00, 0x40}, kBlockData}));

class ResponseDecoderTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_link.ResetDecoderState();
        PagerLinkProbe::FillAnswer(m_link, kUntouched);
    }
    void FeedBurst(const Bytes& bytes) { ::FeedBurst(m_link, bytes); }
    Bytes Answer(std::size_t n) const {
        Bytes answer;
        for (std::size_t i = 0; i < n; ++i)
            answer.push_back(m_link.Answer(i));
        return answer;
    }

    CPagerLink m_link;
};

} // namespace

TEST_F(ResponseDecoderTest, RecognisesEachAnswerAndDropsDamagedOrForeignFrames) {
    // Code 0x7B with a two-byte length of 80; the expected answer is everything after the code,
    // down to the end byte.
    const Bytes longest = Frame(Cat({{0x7B, 0x00, 80}, Counting(80, 1)}));
    const Bytes tooLong = Frame(Cat({{0x7B, 0x00, 81}, Counting(81, 1)}));
    const Bytes tooLongBlock = Frame(Cat({{0x03, 0x01, 0x00, 0x00, 81}, Counting(81, 1)}));
    // Length bytes 0x01 0x05 give 0x105, that is 261.
    const Bytes highLength = Frame({0x71, 0x01, 0x05, 'R', '0', '1', '0', '8'});
    const Bytes versionAnswer{0x00, 0x05, 0x52, 0x30, 0x31, 0x30, 0x38, 0x11, 0x03};

    const struct Case {
        const char* name;
        std::vector<Bytes> bursts;
        std::uint8_t before, after;
        Bytes answer; // the start of the answer; every later byte stays untouched
    } cases[] = {
        {"ack", {kAck}, STATUS_NONE, STATUS_ACK, {}},
        {"refusal changes nothing", {kRefusal}, STATUS_DATA, STATUS_DATA, {}},
        {"version", {kVersion}, STATUS_NONE, STATUS_DATA, versionAnswer},
        {"codeplug block",
         {kBlockAnswer},
         STATUS_NONE,
         STATUS_DATA,
         Cat({{0x01, 0x00, 0x00, 0x40}, kBlockData})},
        {"ack, checksum bit flipped", {Frame({0x06}, 0x01)}, STATUS_NONE, STATUS_NONE, {}},
        {"version, checksum bit flipped",
         {Frame({0x71, 0x00, 0x05, 'R', '0', '1', '0', '8'}, 0x80)},
         STATUS_NONE,
         STATUS_NONE,
         {}},
        {"block, checksum bit flipped",
         {Frame(Cat({{0x03, 0x01, 0x00, 0x00, 0x40}, kBlockData}), 0x10)},
         STATUS_ACK,
         STATUS_ACK,
         {}},
        {"leading noise", {Cat({{0xFF, 0x00, 0x80, 0x03, 0x13}, kAck})}, STATUS_NONE, STATUS_ACK, {}},
        {"second start byte taken as the marker",
         {{0x02, 0x02, 0x80, 0x06, 0x86, 0x03}},
         STATUS_NONE,
         STATUS_NONE,
         {}},
        {"not a response", {{0x02, 0x75, 0x06, 0x86, 0x03}}, STATUS_NONE, STATUS_NONE, {}},
        {"unknown code", {Frame({0x07})}, STATUS_NONE, STATUS_NONE, {}},
        {"missing end byte", {Frame({0x06}, 0, 0x04)}, STATUS_NONE, STATUS_NONE, {}},
        {"after a bad checksum the next frame counts",
         {Cat({Frame({0x06}, 0x01), kAck})},
         STATUS_NONE,
         STATUS_ACK,
         {}},
        {"after a missing end the next frame counts",
         {Cat({Frame({0x06}, 0, 0x02), kAck})},
         STATUS_NONE,
         STATUS_ACK,
         {}},
        {"a frame split over two bursts is lost",
         {{0x02, 0x80}, {0x06, 0x86, 0x03}},
         STATUS_NONE,
         STATUS_NONE,
         {}},
        {"a frame cut off by its burst does not shorten the next",
         {{0x02, 0x80, 0x71, 0x00, 0x05, 0x52, 0x30}, kVersion},
         STATUS_NONE,
         STATUS_DATA,
         versionAnswer},
        {"80 data bytes fill the answer area",
         {longest},
         STATUS_NONE,
         STATUS_DATA,
         Bytes(longest.begin() + 3, longest.end())},
        {"81 data bytes are never taken", {tooLong}, STATUS_NONE, STATUS_NONE, {}},
        {"81 block bytes are never taken", {tooLongBlock}, STATUS_NONE, STATUS_NONE, {}},
        {"a length above 255 is never taken", {highLength}, STATUS_NONE, STATUS_NONE, {}},
        {"after an over-long answer the next frame counts",
         {Cat({tooLong, kAck})},
         STATUS_NONE,
         STATUS_ACK,
         {}},
    };
    // SetUp runs again for each case, so every case starts from an idle decoder and an answer area
    // full of kUntouched; the status is then set to the case's before value.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        m_link.SetStatus(c.before);
        for (const Bytes& burst : c.bursts)
            FeedBurst(burst);
        EXPECT_EQ(m_link.Status(), c.after);
        EXPECT_EQ(Answer(c.answer.size()), c.answer);
        // Bytes past the expected start must keep the marker, so a decoder that writes more than
        // the answer it accepts is caught.
        for (std::size_t i = c.answer.size(); i < ANSWER_SIZE; ++i)
            ASSERT_EQ(m_link.Answer(i), kUntouched) << i;
        // However a case ends, whether complete, damaged or over-long, the decoder must be back in
        // state 0 with a frame length below FRAME_SIZE.
        EXPECT_EQ(m_link.m_byDecoderState, 0);
        EXPECT_LT(m_link.FrameLength(), FRAME_SIZE);
    }
}

TEST_F(ResponseDecoderTest, LaterAnswersReplaceTheStatusButNothingClearsIt) {
    FeedBurst(kVersion);
    FeedBurst(kAck);
    EXPECT_EQ(m_link.Status(), STATUS_ACK);
    EXPECT_EQ(Answer(2), (Bytes{0x00, 0x05})); // the ack leaves the last data answer in place
    FeedBurst(kRefusal);
    // Noise followed by a frame start that never finishes also leaves the status alone.
    FeedBurst({0x13, 0x02, 0x80});
    EXPECT_EQ(m_link.Status(), STATUS_ACK);
}

// Each link decodes on its own: bursts of two pagers handed over in turns, each cut inside a
// frame, leave each link with its own answer and neither sees the other's frame.
TEST(PagerLink, TwoLinksKeepTheirOwnFramesStatusAndAnswer) {
    CPagerLink first;
    CPagerLink second;
    first.ResetDecoderState();
    second.ResetDecoderState();
    const Bytes block = kBlockAnswer;
    // Seven bytes stop inside each frame, just past the start, the marker and the code.
    const std::size_t cut = 7;
    // The watch thread does not reset the decoder inside a burst; the pieces continue the frame.
    FeedPiece(first, Bytes(kVersion.begin(), kVersion.begin() + cut));
    FeedPiece(second, Bytes(block.begin(), block.begin() + cut));
    EXPECT_NE(first.m_byDecoderState, 0);
    EXPECT_NE(second.m_byDecoderState, 0);
    FeedPiece(first, Bytes(kVersion.begin() + cut, kVersion.end()));
    // TakeStatus hands back the status and leaves STATUS_NONE behind, as the later check of first
    // shows.
    EXPECT_EQ(first.TakeStatus(), STATUS_DATA);
    EXPECT_EQ(second.Status(), STATUS_NONE);
    FeedPiece(second, Bytes(block.begin() + cut, block.end()));
    EXPECT_EQ(second.TakeStatus(), STATUS_DATA);
    EXPECT_EQ(first.Status(), STATUS_NONE);

    std::string version;
    // The letters sit at answer indices 2 to 6, after the two length bytes.
    for (std::size_t i = 2; i <= 6; ++i)
        version += static_cast<char>(first.Answer(i));
    EXPECT_EQ(version, "R0108");
    // Block data starts at answer index 4, after the four header bytes.
    for (std::size_t i = 0; i < kBlockData.size(); ++i)
        ASSERT_EQ(second.Answer(4 + i), kBlockData[i]) << i;
}

TEST(CreateResponseEvent, ReplacesTheEventWithAFreshAutoResetOne) {
    CPagerLink link;
    link.CreateResponseEvent();
    const platform::EventHandle first = link.ResponseEvent().Get();
    ASSERT_TRUE(first);
    EXPECT_EQ(link.ResponseEvent().Wait(0), platform::WAIT_TIMEOUT);
    link.ResponseEvent().Set();

    link.CreateResponseEvent();
    EXPECT_NE(link.ResponseEvent().Get(), first);
    // The replaced event is closed, so waits on it fail at once.
    EXPECT_TRUE(first->IsClosed());
    EXPECT_EQ(first->Wait(0), platform::WAIT_FAILED);
    EXPECT_EQ(link.ResponseEvent().Wait(0), platform::WAIT_TIMEOUT); // not signalled by the old Set
    link.ResponseEvent().Set();
    EXPECT_EQ(link.ResponseEvent().Wait(0), platform::WAIT_OBJECT_0);
    EXPECT_EQ(link.ResponseEvent().Wait(0), platform::WAIT_TIMEOUT); // auto-reset
    link.ResponseEvent().Close();
}
