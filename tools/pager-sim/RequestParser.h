#pragma once
// Cuts the byte stream from the tool into request frames. A frame's length follows from its group
// and command; the pager resynchronises on the next start byte after anything it cannot use, and
// hands every unusable byte out too, so that the transcript shows what the tool really sent.
#include "tools/pager-sim/Frames.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pagersim {

struct ParsedInput {
    enum class Kind {
        Frame,   // `frame` holds a complete frame (its checksum may still be wrong)
        Rejected // `bytes` could not be read as a frame; `problem` says why
    };
    Kind kind = Kind::Frame;
    RequestFrame frame;
    std::vector<std::uint8_t> bytes;
    std::string problem;
};

class RequestParser {
public:
    // Longest parameter field accepted for a command the pager does not know.
    static constexpr std::size_t kMaxUnknownParams = 80;

    // Consumes the bytes; every finished item is appended to `out` in order.
    void Feed(const std::uint8_t* data, std::size_t size, std::vector<ParsedInput>& out);
    // Hands out the stray bytes gathered outside frames so far (one item for a run of them).
    void FlushStray(std::vector<ParsedInput>& out);
    // True while a frame has started but not ended.
    bool InFrame() const { return m_state != State::Idle; }
    // Drops the frame in progress as incomplete.
    void AbandonFrame(std::vector<ParsedInput>& out);

private:
    enum class State { Idle, Group, Command, Params, Unknown, Checksum, End };

    void Consume(std::uint8_t byte, std::vector<ParsedInput>& out);
    void Reject(std::string problem, std::vector<ParsedInput>& out);
    void EmitFrame(bool known, std::vector<ParsedInput>& out);

    State m_state = State::Idle;
    std::vector<std::uint8_t> m_raw;
    std::vector<std::uint8_t> m_stray;
    std::size_t m_remaining = 0;
};

} // namespace pagersim
