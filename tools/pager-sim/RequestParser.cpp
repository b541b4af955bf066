/*
 * A byte-at-a-time state machine that cuts the tool's stream into complete frames and rejected
 * runs, appending each to the caller's vector in arrival order. Bytes outside any frame gather in
 * m_stray until a start byte comes, then leave as one rejected item; frame bytes gather in m_raw,
 * whose length after the command byte comes from ParameterCount, or, for a command it gives no
 * count for, from a trailing checksum and end byte. Each emit or reject clears m_raw and returns
 * to Idle, and a byte that broke a frame is fed again so it can start the next one.
 */
#include "tools/pager-sim/RequestParser.h"

#include <cstdio>

namespace pagersim {
namespace {
constexpr const char* kStrayProblem = "stray bytes outside any frame";
constexpr const char* kIncompleteProblem = "incomplete frame: no further bytes came";

// snprintf cuts the text at 79 characters, so a long format is truncated, not overrun.
std::string WithByte(const char* format, std::uint8_t byte) {
    char text[80];
    std::snprintf(text, sizeof text, format, byte);
    return text;
}
} // namespace

void RequestParser::Feed(const std::uint8_t* data, std::size_t size, std::vector<ParsedInput>& out) {
    for (std::size_t i = 0; i < size; ++i)
        Consume(data[i], out);
}

void RequestParser::FlushStray(std::vector<ParsedInput>& out) {
    if (m_stray.empty())
        return;
    ParsedInput item;
    item.kind = ParsedInput::Kind::Rejected;
    item.bytes = std::move(m_stray);
    item.problem = kStrayProblem;
    out.push_back(std::move(item));
    // The moved-from vector is in a valid but unspecified state, so it is cleared before new
    // strays are gathered.
    m_stray.clear();
}

void RequestParser::AbandonFrame(std::vector<ParsedInput>& out) {
    // Strays gathered while Idle are left for FlushStray; only a started frame is dropped.
    if (m_state != State::Idle)
        Reject(kIncompleteProblem, out);
}

void RequestParser::Reject(std::string problem, std::vector<ParsedInput>& out) {
    ParsedInput item;
    item.kind = ParsedInput::Kind::Rejected;
    item.bytes = std::move(m_raw);
    item.problem = std::move(problem);
    out.push_back(std::move(item));
    m_raw.clear();
    m_state = State::Idle;
}

void RequestParser::EmitFrame(bool known, std::vector<ParsedInput>& out) {
    ParsedInput item;
    RequestFrame& frame = item.frame;
    // Layout is start, group, command, parameters, checksum, end, so five bytes are framing; a
    // frame with 2 parameters has 7 bytes, parameters at 3 and 4, checksum at 5.
    const std::size_t paramCount = m_raw.size() - 5;
    frame.group = m_raw[1];
    frame.command = m_raw[2];
    frame.params.assign(m_raw.begin() + 3, m_raw.begin() + 3 + static_cast<std::ptrdiff_t>(paramCount));
    frame.checksum = m_raw[3 + paramCount];
    // The checksum covers group, command and parameters: 2 + paramCount bytes from index 1.
    frame.expectedChecksum = SumByte(m_raw.data() + 1, 2 + paramCount);
    frame.checksumOk = frame.checksum == frame.expectedChecksum;
    frame.known = known;
    frame.raw = std::move(m_raw);
    out.push_back(std::move(item));
    m_raw.clear();
    m_state = State::Idle;
}

void RequestParser::Consume(std::uint8_t byte, std::vector<ParsedInput>& out) {
    switch (m_state) {
    case State::Idle:
        if (byte != kStx) {
            m_stray.push_back(byte);
            return;
        }
        // Strays go out before the new frame begins, so the output keeps the stream's order.
        FlushStray(out);
        m_raw.assign(1, byte);
        m_state = State::Group;
        return;
    case State::Group:
        if (byte != kGroupFirmware && byte != kGroupCodeplug) {
            Reject(WithByte("start byte followed by 0x%02X, not a command group", byte), out);
            // Reject has set Idle, so this re-entry goes one level deep: a start byte opens a
            // frame, any other byte becomes a stray.
            Consume(byte, out); // it may start the next frame
            return;
        }
        m_raw.push_back(byte);
        m_state = State::Command;
        return;
    case State::Command: {
        m_raw.push_back(byte);
        // A negative count means the command's length is not known and is found from its end
        // instead.
        const int count = ParameterCount(m_raw[1], byte);
        if (count < 0) {
            m_state = State::Unknown;
        } else if (count == 0) {
            m_state = State::Checksum;
        } else {
            m_remaining = static_cast<std::size_t>(count);
            m_state = State::Params;
        }
        return;
    }
    case State::Params:
        m_raw.push_back(byte);
        if (--m_remaining == 0)
            m_state = State::Checksum;
        return;
    case State::Checksum:
        m_raw.push_back(byte);
        m_state = State::End;
        return;
    case State::End:
        if (byte != kEtx) {
            Reject(WithByte("frame without end byte (0x%02X in its place)", byte), out);
            Consume(byte, out);
            return;
        }
        m_raw.push_back(byte);
        EmitFrame(true, out);
        return;
    case State::Unknown:
        // Length unknown: the frame ends at the first end byte that follows a matching checksum.
        m_raw.push_back(byte);
        // At least five bytes are needed for a frame with no parameters; with six bytes, byte 4
        // must equal the sum over indices 1 to 3.
        if (byte == kEtx && m_raw.size() >= 5 &&
            m_raw[m_raw.size() - 2] == SumByte(m_raw.data() + 1, m_raw.size() - 3)) {
            EmitFrame(false, out);
        } else if (m_raw.size() >= 5 + kMaxUnknownParams) {
            Reject("unknown command without a recognisable end", out);
        }
        return;
    }
}

} // namespace pagersim
