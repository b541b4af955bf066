#pragma once
// One JSON object on one line, built field by field: the journal's lines and the runner's --json
// events. Only what those need: text, whole numbers and flags.
#include <cstdint>
#include <string>
#include <string_view>

class CJsonLine {
public:
    CJsonLine& Add(std::string_view key, std::string_view text);
    CJsonLine& Add(std::string_view key, const char* text) { return Add(key, std::string_view(text)); }
    CJsonLine& Add(std::string_view key, std::int64_t number);
    CJsonLine& Add(std::string_view key, int number) { return Add(key, static_cast<std::int64_t>(number)); }
    CJsonLine& Add(std::string_view key, bool flag);
    // The object without a line end.
    std::string Text() const { return m_text + "}"; }

private:
    void Key(std::string_view key);
    std::string m_text = "{";
};

// `text` as a JSON string, quotes included; bytes that are not printable ASCII are escaped, so
// that a line stays one line whatever a pager or a message holds.
std::string JsonQuoted(std::string_view text);
