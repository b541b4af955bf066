/*
 * Turns command text written as hex digits into bytes, then sends them over a serial channel in
 * pieces of at most COMMAND_PIECE_SIZE bytes. SendCommandText takes text through both steps, and
 * WriteInPieces takes any writer.
 */
#include "run/CommandText.h"

#include "images/HexDigits.h"
#include "serial/SerialChannel.h"

#include <algorithm>
#include <iterator>
#include <string>

int HexDigitValue(char ch) {
    const unsigned value = images::HexDigitOf(ch);
    // A character that is not a hex digit counts as 0.
    return value == images::kNotAHexDigit ? 0 : static_cast<int>(value);
}

std::vector<std::uint8_t> CommandTextToBytes(std::string_view text) {
    // Blanks go first, so a CR and an LF that only blanks kept apart are a pair too.
    std::string digits;
    digits.reserve(text.size());
    std::copy_if(text.begin(), text.end(), std::back_inserter(digits), [](char ch) { return ch != ' '; });
    // CR LF pairs are removed before the digits are paired, so they never turn into bytes.
    for (std::size_t at = digits.find("\r\n"); at != std::string::npos; at = digits.find("\r\n", at))
        digits.erase(at, 2);

    std::vector<std::uint8_t> bytes;
    bytes.reserve(digits.size() / 2 + 1);
    std::size_t i = 0;
    for (; i + 1 < digits.size(); i += 2)
        bytes.push_back(
            static_cast<std::uint8_t>(16 * HexDigitValue(digits[i]) + HexDigitValue(digits[i + 1])));
    // An odd count leaves one digit, which becomes a byte of its own value: "ABC" gives 0xAB,
    // 0x0C.
    if (i < digits.size())
        bytes.push_back(static_cast<std::uint8_t>(HexDigitValue(digits[i])));
    return bytes;
}

void WriteInPieces(std::span<const std::uint8_t> bytes, const PieceWriter& write) {
    while (!bytes.empty()) {
        const std::size_t piece = std::min(bytes.size(), COMMAND_PIECE_SIZE);
        write(bytes.data(), static_cast<std::uint32_t>(piece));
        bytes = bytes.subspan(piece);
    }
}

void SendCommandText(CSerialChannel& channel, std::string_view text) {
    const std::vector<std::uint8_t> bytes = CommandTextToBytes(text);
    WriteInPieces(bytes, [&channel](const std::uint8_t* data, std::uint32_t count) {
        return channel.Write(data, count);
    });
}
