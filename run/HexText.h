#pragma once
// Numbers as the upper-case hex digits that command texts are built from.
#include <cstdio>
#include <string>

// The low byte of `value` as "%02X".
inline std::string HexByteText(unsigned value) {
    char text[3];
    std::snprintf(text, sizeof text, "%02X", value & 0xFFu);
    return text;
}

// The low 16 bits of `value` as "%04X".
inline std::string HexWordText(unsigned value) {
    char text[5];
    std::snprintf(text, sizeof text, "%04X", value & 0xFFFFu);
    return text;
}
