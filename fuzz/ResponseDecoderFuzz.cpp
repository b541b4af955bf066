// The response decoder over arbitrary byte streams, fed exactly as the receive-watch thread feeds
// it: bursts (each starts the decoder afresh) read in chunks of at most one port read. After every
// byte the status must say ACK or DATA exactly when the reference parser below says that a valid
// frame ended at that byte, and a data answer must be in the answer area as the frame carried it.
//
// The reference works frame by frame, not state by state, so a fault in the decoder's state
// machine does not repeat itself here. Input: the first two bytes choose the burst length, the
// rest is the stream.
#include "run/PagerLink.h"
#include "serial/SerialChannel.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

struct SOutcome {
    std::uint8_t status = STATUS_NONE; // what the frame ending at this byte publishes
    std::vector<std::uint8_t> answer;  // the answer area's new first bytes (empty: untouched)
};

bool IsDataAnswerCode(std::uint8_t code) {
    switch (code) {
    case 0x71:
    case 0x75:
    case 0x77:
    case 0x79:
    case 0x7B:
    case 0x7D:
    case 0x93:
    case 0xA3:
        return true;
    default:
        return false;
    }
}

// Frame by frame through one burst: 02 80 code [address] [length] [body] checksum 03. Whatever
// spoils a frame is consumed with it, and matching goes on with the next byte.
std::vector<SOutcome> ReferenceParse(const std::uint8_t* burst, std::size_t n) {
    std::vector<SOutcome> outcomes(n);
    std::size_t i = 0;
    while (i < n) {
        const std::size_t start = i++;
        if (burst[start] != 0x02)
            continue;
        if (i >= n || burst[i++] != 0x80)
            continue;
        if (i >= n)
            break;
        const std::uint8_t code = burst[i++];
        const bool plain = code == 0x06 || code == 0x15;
        const bool block = code == 0x03;
        if (!plain && !block && !IsDataAnswerCode(code))
            continue;
        std::size_t length = 0;
        if (!plain) {
            const std::size_t header = block ? 4 : 2; // address (block answers), length
            if (i + header > n)
                break;
            const std::uint8_t high = burst[i + header - 2];
            const std::uint8_t low = burst[i + header - 1];
            i += header;
            if (high != 0 || low > MAX_ANSWER_DATA)
                continue; // announces more than the answer area holds
            length = low;
            i += std::max<std::size_t>(length, 1); // a body of length 0 still takes one byte
            if (i > n)
                break;
        }
        if (i >= n)
            break;
        std::uint8_t sum = 0;
        for (std::size_t k = start + 1; k < i; ++k)
            sum = static_cast<std::uint8_t>(sum + burst[k]);
        if (burst[i++] != sum)
            continue;
        if (i >= n)
            break;
        const std::size_t end = i++;
        if (burst[end] != 0x03 || code == 0x15)
            continue;
        SOutcome& outcome = outcomes[end];
        outcome.status = code == 0x06 ? STATUS_ACK : STATUS_DATA;
        if (outcome.status == STATUS_DATA && length > 0)
            outcome.answer.assign(burst + start + 3, burst + start + 3 + length + 4);
    }
    return outcomes;
}

[[noreturn]] void Broken(const char* what, std::size_t at) {
    std::fprintf(stderr, "response decoder invariant broken at stream byte %zu: %s\n", at, what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    const std::size_t burstLength = 1 + (data[0] | data[1] << 8) % 1200;
    const std::uint8_t* stream = data + 2;
    const std::size_t streamLength = size - 2;

    CPagerLink link; // each input decodes on a link of its own, as each run does
    link.ResetDecoderState();
    std::size_t consumed = 0;
    for (std::size_t burstStart = 0; burstStart < streamLength; burstStart += burstLength) {
        const std::size_t n = std::min(burstLength, streamLength - burstStart);
        const std::uint8_t* burst = stream + burstStart;
        const std::vector<SOutcome> expected = ReferenceParse(burst, n);

        link.m_byDecoderState = 0; // a receive event starts every burst
        for (std::size_t chunkStart = 0; chunkStart < n; chunkStart += CSerialChannel::MAX_READ) {
            const std::size_t chunk = std::min<std::size_t>(CSerialChannel::MAX_READ, n - chunkStart);
            link.m_nRxReadPos = 0;
            link.m_nRxWritePos = 0;
            for (std::size_t k = 0; k < chunk; ++k) {
                const std::size_t at = chunkStart + k;
                link.m_rxBuffer[link.m_nRxWritePos++] = burst[at];
                std::uint8_t answerBefore[ANSWER_SIZE];
                for (std::size_t a = 0; a < ANSWER_SIZE; ++a)
                    answerBefore[a] = link.Answer(a);
                link.SetStatus(STATUS_NONE); // as a step does once it has taken a status
                link.DecodeResponseByte();
                ++consumed;

                if (link.m_nRxReadPos != link.m_nRxWritePos)
                    Broken("the decoder did not consume exactly one byte", burstStart + at);
                if (link.DataLength() > MAX_ANSWER_DATA)
                    Broken("an announced length beyond the answer area was taken", burstStart + at);
                const SOutcome& want = expected[at];
                if (link.Status() != want.status)
                    Broken(want.status == STATUS_NONE ? "status set where no valid frame ended"
                                                      : "valid frame not recognised",
                           burstStart + at);
                for (std::size_t a = 0; a < ANSWER_SIZE; ++a) {
                    const std::uint8_t wanted = a < want.answer.size() ? want.answer[a] : answerBefore[a];
                    if (link.Answer(a) != wanted)
                        Broken("answer area differs from the frame's body", burstStart + at);
                }
            }
        }
    }
    if (consumed != streamLength)
        std::abort();
    return 0;
}
