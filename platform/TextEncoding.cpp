/*
 * Decides whether a byte buffer is UTF-16, by a byte-order mark or by how zero bytes fall inside
 * its two-byte units, and upper-cases text in place. UnitAt reads one unit in the chosen order and
 * UpperUnit maps it to its capital, so UpperCase16 rewrites only the units that change.
 */
#include "platform/TextEncoding.h"

#include <cstdint>

namespace platform {
namespace {

// Share of the code units (in quarters) that must show the zero-byte pattern of UTF-16.
constexpr std::size_t kUtf16PatternQuarters = 3;

std::uint16_t UnitAt(std::span<const unsigned char> bytes, std::size_t unit, bool bigEndian) {
    const unsigned first = bytes[2 * unit];
    const unsigned second = bytes[2 * unit + 1];
    // Bytes 0x41 0x00 give 0x0041 read low byte first and 0x4100 read high byte first.
    return static_cast<std::uint16_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
}

std::uint16_t UpperUnit(std::uint16_t unit) {
    if (unit >= u'a' && unit <= u'z')
        return static_cast<std::uint16_t>(unit - 0x20);
    // Subtracting 0x20 moves U+00E0..U+00FE onto U+00C0..U+00DE; U+00F7 is left as it is.
    if (unit >= 0x00E0 && unit <= 0x00FE && unit != 0x00F7)
        return static_cast<std::uint16_t>(unit - 0x20);
    if (unit == 0x00FF) // y with diaeresis: its capital lies outside Latin-1
        return 0x0178;
    return unit;
}

} // namespace

TextForm DetectTextForm(std::span<const unsigned char> bytes) {
    if (bytes.size() >= 2) {
        if (bytes[0] == 0xFF && bytes[1] == 0xFE)
            return TextForm::Utf16LE;
        if (bytes[0] == 0xFE && bytes[1] == 0xFF)
            return TextForm::Utf16BE;
    }
    // Without a mark, an odd length cannot be whole UTF-16 units, so it stays 8-bit.
    if (bytes.size() < 2 || bytes.size() % 2 != 0)
        return TextForm::Bytes;
    std::size_t units = 0;
    std::size_t lowFirst = 0;  // units whose second byte alone is zero
    std::size_t highFirst = 0; // units whose first byte alone is zero
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const unsigned char first = bytes[i];
        const unsigned char second = bytes[i + 1];
        // A zero unit ends the count, so padding after a terminator does not dilute the ratio.
        if (first == 0 && second == 0)
            break;
        ++units;
        if (second == 0)
            ++lowFirst;
        else if (first == 0)
            ++highFirst;
    }
    if (units == 0)
        return TextForm::Bytes;
    // This is "at least three quarters" in integers: with 8 units, 6 low-first units give 24 >= 24
    // and choose UTF-16LE, while 5 give 20 and do not.
    if (lowFirst * 4 >= units * kUtf16PatternQuarters)
        return TextForm::Utf16LE;
    if (highFirst * 4 >= units * kUtf16PatternQuarters)
        return TextForm::Utf16BE;
    return TextForm::Bytes;
}

void UpperCase8(std::span<unsigned char> text) {
    for (unsigned char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<unsigned char>(c - 0x20);
}

void UpperCase16(std::span<unsigned char> text, TextForm order) {
    const bool bigEndian = order == TextForm::Utf16BE;
    for (std::size_t unit = 0; unit < text.size() / 2; ++unit) {
        const std::uint16_t value = UnitAt(text, unit, bigEndian);
        const std::uint16_t upper = UpperUnit(value);
        if (upper == value)
            continue;
        const auto high = static_cast<unsigned char>(upper >> 8);
        const auto low = static_cast<unsigned char>(upper & 0xFF);
        text[2 * unit] = bigEndian ? high : low;
        text[2 * unit + 1] = bigEndian ? low : high;
    }
}

} // namespace platform
