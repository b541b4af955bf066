/*
 * Checks how command text turns into bytes: hex digits of either case are read, blanks and CR LF
 * pairs are dropped, any other character reads as 0, and a lone last digit becomes its own byte.
 * It also checks how the bytes are written in pieces of eight.
 */
#include "run/CommandText.h"

#include <gtest/gtest.h>

#include <cctype>
#include <numeric>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

TEST(HexDigitValue, DigitsOfBothCasesAndZeroForEverythingElse) {
    const std::string digits = "0123456789ABCDEF";
    for (int v = 0; v < 16; ++v) {
        EXPECT_EQ(HexDigitValue(digits[v]), v);
        EXPECT_EQ(HexDigitValue(static_cast<char>(std::tolower(digits[v]))), v);
    }
    // Every other code from 0 to 255, including letters beyond F, must read as 0.
    for (int code = 0; code < 256; ++code) {
        if (digits.find(static_cast<char>(std::toupper(code))) == std::string::npos) {
            EXPECT_EQ(HexDigitValue(static_cast<char>(code)), 0) << "character " << code;
        }
    }
}

TEST(CommandTextToBytes, SpellsTheCommandBytes) {
    const struct {
        const char* text;
        Bytes bytes;
    } cases[] = {
        {"0275 70 E503", {0x02, 0x75, 0x70, 0xE5, 0x03}},
        {"0275 60 D503", {0x02, 0x75, 0x60, 0xD5, 0x03}},
        {"0275 65 DA03", {0x02, 0x75, 0x65, 0xDA, 0x03}},
        {"0270 7A EA03", {0x02, 0x70, 0x7A, 0xEA, 0x03}},
        {"0270 72 E203", {0x02, 0x70, 0x72, 0xE2, 0x03}},
        {"02 70 02"
         "0140"
         "00 40"
         "F3"
         "03",
         {0x02, 0x70, 0x02, 0x01, 0x40, 0x00, 0x40, 0xF3, 0x03}},
        {"0270 7a ea03", {0x02, 0x70, 0x7A, 0xEA, 0x03}},         // lower case
        {"0275 7", {0x02, 0x75, 0x07}},                           // odd count: the last digit alone
        {"0275\r\n70 E5\r \n03", {0x02, 0x75, 0x70, 0xE5, 0x03}}, // CR LF pairs go, also once blanks are out
        {"02\r75", {0x02, 0x07, 0x05}},                           // a lone CR is a digit 0
        {"0G 1z", {0x00, 0x10}},                                  // non-digits count as 0
        {"", {}},
        {"  ", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CommandTextToBytes(c.text), c.bytes) << c.text;
}

// Sizes at, below and between multiples of eight: 23 gives two full pieces and 7 left over, and 75
// gives nine pieces and 3.
TEST(WriteInPieces, WholePiecesOfEightThenTheRest) {
    const struct {
        std::size_t size;
        std::vector<std::uint32_t> pieces;
    } cases[] = {
        {0, {}}, {5, {5}}, {8, {8}}, {16, {8, 8}}, {23, {8, 8, 7}}, {75, {8, 8, 8, 8, 8, 8, 8, 8, 8, 3}},
    };
    for (const auto& c : cases) {
        Bytes bytes(c.size);
        // Counting bytes from 1 let the joined pieces show any byte that is lost, repeated or out
        // of place.
        std::iota(bytes.begin(), bytes.end(), std::uint8_t{1});
        std::vector<std::uint32_t> pieces;
        Bytes written;
        WriteInPieces(bytes, [&](const std::uint8_t* data, std::uint32_t count) {
            pieces.push_back(count);
            written.insert(written.end(), data, data + count);
            return 0u; // a short write changes nothing: the result is not looked at
        });
        EXPECT_EQ(pieces, c.pieces) << c.size;
        EXPECT_EQ(written, bytes) << c.size;
    }
}

TEST(CommandTextToBytes, FirmwareBlockFrameIs23BytesWrittenAs887) {
    // Block 0x0200, sixteen zero bytes: checksum 0xD7 + 0x02 + 0x00 = 0xD9.
    const std::string text = "0275 62" + std::string("0200") + std::string(32, '0') + "D9" + "03";
    // The text spells 5 header bytes, 16 data bytes, the checksum and the end byte, 23 in all,
    // which WriteInPieces sends as 8, 8 and 7.
    Bytes expected{0x02, 0x75, 0x62, 0x02, 0x00};
    expected.insert(expected.end(), 16, 0x00);
    expected.insert(expected.end(), {0xD9, 0x03});

    const Bytes bytes = CommandTextToBytes(text);
    ASSERT_EQ(bytes, expected);
    std::vector<std::uint32_t> pieces;
    // This writer reports every byte as written, unlike the one above, and the pieces come out the
    // same.
    WriteInPieces(bytes, [&](const std::uint8_t*, std::uint32_t count) {
        pieces.push_back(count);
        return count;
    });
    EXPECT_EQ(pieces, (std::vector<std::uint32_t>{8, 8, 7}));
}
