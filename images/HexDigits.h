#pragma once
// Reading hexadecimal digits, in which firmware records and pager commands spell their bytes.
// Writing them too, always upper case, as the firmware file and the pager commands have them.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace images {

// What HexDigitOf gives for a character that is no hex digit.
inline constexpr unsigned kNotAHexDigit = 0xFF;

namespace detail {
// A table rather than comparisons: the loader looks up every character of a file of megabytes.
inline constexpr std::array<std::uint8_t, 256> kHexDigitValues = [] {
    std::array<std::uint8_t, 256> values{};
    values.fill(static_cast<std::uint8_t>(kNotAHexDigit));
    for (int i = 0; i < 10; ++i)
        values['0' + i] = static_cast<std::uint8_t>(i);
    for (int i = 0; i < 6; ++i) {
        values['A' + i] = static_cast<std::uint8_t>(10 + i);
        values['a' + i] = static_cast<std::uint8_t>(10 + i);
    }
    return values;
}();
} // namespace detail

// 0 to 15 for '0'-'9', 'A'-'F' and 'a'-'f'; kNotAHexDigit for every other character.
constexpr unsigned HexDigitOf(char c) {
    return detail::kHexDigitValues[static_cast<unsigned char>(c)];
}

// The value of digits already known to be hex digits, first digit highest.
constexpr unsigned HexDigitsValue(std::string_view digits) {
    unsigned value = 0;
    for (const char c : digits)
        value = value << 4 | HexDigitOf(c);
    return value;
}

// The bytes that pairs of hex digits spell, first pair first; nullopt when a character is no hex
// digit or the last digit has no partner. Blanks are not skipped: a caller that allows them takes
// them out first.
inline std::optional<std::vector<std::uint8_t>> HexBytesOf(std::string_view digits) {
    if (digits.size() % 2 != 0)
        return std::nullopt;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(digits.size() / 2);
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        const unsigned high = HexDigitOf(digits[i]);
        const unsigned low = HexDigitOf(digits[i + 1]);
        if (high == kNotAHexDigit || low == kNotAHexDigit)
            return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
    }
    return bytes;
}

// The upper-case digit of the low four bits of `value`.
constexpr char HexDigitChar(unsigned value) {
    return "0123456789ABCDEF"[value & 0xFu];
}

// The low `width` digits of `value`, first digit highest: HexDigitsText(0x2A, 4) is "002A".
inline std::string HexDigitsText(std::uint64_t value, std::size_t width) {
    std::string text(width, '0');
    for (std::size_t i = width; i-- > 0; value >>= 4)
        text[i] = HexDigitChar(static_cast<unsigned>(value & 0xFu));
    return text;
}

// Two digits for each byte, the bytes apart by `separator`: {0x02, 0xAF} with " " is "02 AF".
inline std::string HexBytesText(std::span<const std::uint8_t> bytes, std::string_view separator = {}) {
    std::string text;
    text.reserve(bytes.size() * (2 + separator.size()));
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i != 0)
            text += separator;
        text += HexDigitChar(bytes[i] >> 4u);
        text += HexDigitChar(bytes[i]);
    }
    return text;
}

} // namespace images
