#pragma once
// Reading hexadecimal digits, in which firmware records and pager commands spell their bytes.
#include <array>
#include <cstdint>
#include <string_view>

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

} // namespace images
