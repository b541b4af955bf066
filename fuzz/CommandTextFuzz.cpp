// Command-text conversion over any text: the bytes must follow the digit rules (blanks and CR LF
// pairs do not count, two digits to a byte, an odd last digit a byte of its own), and the pieces
// handed to the channel must be whole pieces of COMMAND_PIECE_SIZE then the rest, together exactly
// the bytes. What each character is worth (HexDigitValue) is checked for every character by the
// protocol tests; here only how the characters make bytes.
#include "run/CommandText.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The characters that count: blanks out first, then CR LF pairs left to right.
std::string CountedCharacters(std::string_view text) {
    std::string noBlanks;
    for (char ch : text)
        if (ch != ' ')
            noBlanks += ch;
    std::string counted;
    for (std::size_t i = 0; i < noBlanks.size(); ++i) {
        if (noBlanks[i] == '\r' && i + 1 < noBlanks.size() && noBlanks[i + 1] == '\n') {
            ++i;
            continue;
        }
        counted += noBlanks[i];
    }
    return counted;
}

[[noreturn]] void Broken(const char* what) {
    std::fprintf(stderr, "command text invariant broken: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string counted = CountedCharacters(text);
    const std::vector<std::uint8_t> bytes = CommandTextToBytes(text);
    if (bytes.size() != (counted.size() + 1) / 2)
        Broken("byte count is not half the counted characters, rounded up");
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const bool lone = 2 * i + 1 == counted.size();
        const int want = lone ? HexDigitValue(counted[2 * i])
                              : 16 * HexDigitValue(counted[2 * i]) + HexDigitValue(counted[2 * i + 1]);
        if (bytes[i] != want)
            Broken("byte value differs from its digits");
    }

    std::vector<std::uint8_t> written;
    std::vector<std::uint32_t> pieces;
    WriteInPieces(bytes, [&](const std::uint8_t* piece, std::uint32_t count) {
        pieces.push_back(count);
        written.insert(written.end(), piece, piece + count);
        return count;
    });
    if (written != bytes)
        Broken("the pieces do not add up to the bytes");
    for (std::size_t p = 0; p < pieces.size(); ++p) {
        const bool last = p + 1 == pieces.size();
        if (pieces[p] == 0 || pieces[p] > COMMAND_PIECE_SIZE || (!last && pieces[p] != COMMAND_PIECE_SIZE))
            Broken("a piece other than the last is not whole, or a piece is empty or too long");
    }
    return 0;
}
