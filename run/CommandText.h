#pragma once
// Commands are held as hexadecimal text in which blanks (and CR LF pairs) are only for reading;
// they go to the pager as the bytes that the text spells, written in small pieces.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

class CSerialChannel;

// Largest piece of a command handed to the channel in one write.
inline constexpr std::size_t COMMAND_PIECE_SIZE = 8;

// 0-9 for '0'-'9', 10-15 for 'A'-'F' and 'a'-'f', 0 for every other character.
int HexDigitValue(char ch);

// Blanks and CR LF pairs removed, then two digits to a byte; a last odd digit is a byte of its own
// ("0275 7" gives 02 75 07). Other characters count as the digit 0.
std::vector<std::uint8_t> CommandTextToBytes(std::string_view text);

// Hands the bytes to `write` in order: whole pieces of COMMAND_PIECE_SIZE, then the rest as one
// piece. What `write` returns is not looked at.
using PieceWriter = std::function<std::uint32_t(const std::uint8_t*, std::uint32_t)>;
void WriteInPieces(std::span<const std::uint8_t> bytes, const PieceWriter& write);

// The command text, converted, written through the channel in pieces.
void SendCommandText(CSerialChannel& channel, std::string_view text);
