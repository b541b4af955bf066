#pragma once
// Numbers as the upper-case hex digits that command texts are built from.
#include "images/HexDigits.h"

#include <string>

// The low byte of `value` as two digits.
inline std::string HexByteText(unsigned value) {
    return images::HexDigitsText(value, 2);
}

// The low 16 bits of `value` as four digits.
inline std::string HexWordText(unsigned value) {
    return images::HexDigitsText(value, 4);
}
