/*
 * Builds one-line JSON objects. JsonQuoted escapes text, and CJsonLine appends each key and value
 * to a buffer that starts as "{"; Text() adds the closing brace.
 */
#include "run/JsonText.h"

#include <cstdio>

std::string JsonQuoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (byte < 0x20 || byte >= 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04X", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

void CJsonLine::Key(std::string_view key) {
    // A size above 1 means a field is already there, since the buffer starts as "{".
    if (m_text.size() > 1)
        m_text += ',';
    m_text += JsonQuoted(key);
    m_text += ':';
}

CJsonLine& CJsonLine::Add(std::string_view key, std::string_view text) {
    Key(key);
    m_text += JsonQuoted(text);
    return *this;
}

CJsonLine& CJsonLine::Add(std::string_view key, std::int64_t number) {
    Key(key);
    m_text += std::to_string(number);
    return *this;
}

CJsonLine& CJsonLine::Add(std::string_view key, bool flag) {
    Key(key);
    m_text += flag ? "true" : "false";
    return *this;
}
