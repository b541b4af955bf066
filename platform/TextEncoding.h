#pragma once
// Telling UTF-16 text from 8-bit text, and upper-casing either in place.
#include <cstddef>
#include <span>

namespace platform {

enum class TextForm {
    Bytes,   // 8-bit text
    Utf16LE, // UTF-16, low byte first
    Utf16BE, // UTF-16, high byte first
};

// The encoding test. Bytes that start with a UTF-16 byte-order mark are UTF-16 in that order.
// Without a mark, an even number of bytes is taken as UTF-16 when at least three quarters of the
// code units up to the first zero unit have a zero byte on one side and not on the other: the
// pattern of ASCII and Latin-1 characters stored as UTF-16. 8-bit text without zero bytes is
// therefore never taken for UTF-16, however its letters pair up.
TextForm DetectTextForm(std::span<const unsigned char> bytes);

// Upper-cases 8-bit text in place: the letters a to z only. Bytes from 0x80 on are left alone,
// because on this system they are usually parts of UTF-8 sequences, which a Latin-1 mapping would
// break. Only bytes that change are written, so a text that is already upper case stays untouched.
void UpperCase8(std::span<unsigned char> text);

// Upper-cases UTF-16 text in place, in the byte order given (Bytes counts as low byte first):
// a to z and the Latin-1 letters U+00E0 to U+00FE (except U+00F7, the division sign) and U+00FF.
// A trailing odd byte is ignored. Only code units that change are written.
void UpperCase16(std::span<unsigned char> text, TextForm order);

} // namespace platform
