#include "images/HexDigits.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Against the C library's idea of a hex digit, for every character there is.
TEST(HexDigitsTest, EveryCharacterReadsAsTheCLibraryReadsIt) {
    for (int code = 0; code < 256; ++code) {
        const char c = static_cast<char>(code);
        const unsigned wanted =
            std::isxdigit(code) ? static_cast<unsigned>(std::strtoul(std::string(1, c).c_str(), nullptr, 16))
                                : images::kNotAHexDigit;
        EXPECT_EQ(images::HexDigitOf(c), wanted) << "character " << code;
    }
}

TEST(HexDigitsTest, ReadsBytesFromWholePairsOfDigitsOnly) {
    const struct {
        std::string digits;
        std::optional<Bytes> bytes;
    } cases[]{
        {"", Bytes{}},
        {"00FF7a", Bytes{0x00, 0xFF, 0x7A}},
        {"aBcD", Bytes{0xAB, 0xCD}},
        {"0", std::nullopt},      // a digit without its partner
        {"12 34", std::nullopt},  // blanks are the caller's to take out
        {"0G", std::nullopt},     // a letter past F
        {":10", std::nullopt},    // a record mark is no digit
        {"12\r\n", std::nullopt}, // nor is a line end
    };
    for (const auto& c : cases)
        EXPECT_EQ(images::HexBytesOf(c.digits), c.bytes) << c.digits;
}

TEST(HexDigitsTest, WritesUpperCaseDigitsOfTheWidthAsked) {
    const struct {
        std::uint64_t value;
        std::size_t width;
        const char* text;
    } cases[]{
        {0x0, 2, "00"},      {0x2A, 4, "002A"},
        {0xBEEF, 4, "BEEF"}, {0x12345, 4, "2345"}, // only the low digits
        {0xABC, 0, ""},      {0xFEDCBA9876543210, 16, "FEDCBA9876543210"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(images::HexDigitsText(c.value, c.width), c.text) << c.text;
}

TEST(HexDigitsTest, WrittenBytesReadBackAsTheyWere) {
    Bytes every(256);
    for (unsigned i = 0; i < every.size(); ++i)
        every[i] = static_cast<std::uint8_t>(i);
    const std::string text = images::HexBytesText(every);
    EXPECT_EQ(text.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    EXPECT_EQ(images::HexBytesOf(text), every);

    EXPECT_EQ(images::HexBytesText(Bytes{0x02, 0xAF, 0x03}, " "), "02 AF 03");
    EXPECT_EQ(images::HexBytesText(Bytes{0x7E}, " "), "7E");
    EXPECT_EQ(images::HexBytesText(Bytes{}, " "), "");
}

} // namespace
