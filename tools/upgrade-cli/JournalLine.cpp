/*
 * Reads one journal line as a flat JSON object whose values are strings, booleans, null or
 * numbers; nested objects and arrays fail like any other malformed input. CReader walks the text
 * with one position, skipping whitespace before each token, and any failure makes the whole line
 * nullopt. The accessors below look a key up and return a fallback when it is missing or holds
 * another type.
 */
#include "tools/upgrade-cli/JournalLine.h"

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <utility>

namespace cli {
namespace {

class CReader {
public:
    explicit CReader(std::string_view text) : m_text(text) {}

    std::optional<JournalLine> Object() {
        JournalLine line;
        if (!Take('{'))
            return std::nullopt;
        // "{}" is an empty line, accepted only when nothing but whitespace follows.
        if (Take('}'))
            return AtEnd() ? std::optional(line) : std::nullopt;
        do {
            std::optional<std::string> key = Text();
            if (!key || !Take(':'))
                return std::nullopt;
            std::optional<JournalValue> value = Value();
            if (!value)
                return std::nullopt;
            // A key given twice keeps its last value.
            line.insert_or_assign(std::move(*key), std::move(*value));
        } while (Take(','));
        // Text after the closing brace fails the line, as in {"a":1} x.
        if (!Take('}') || !AtEnd())
            return std::nullopt;
        return line;
    }

private:
    void Blanks() {
        while (m_pos < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_pos])))
            ++m_pos;
    }
    bool Take(char c) {
        Blanks();
        if (m_pos < m_text.size() && m_text[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }
    bool TakeWord(std::string_view word) {
        Blanks();
        // A prefix match only: in {"a":truex} the value is true, and the line then fails at the
        // next Take.
        if (m_text.substr(m_pos, word.size()) != word)
            return false;
        m_pos += word.size();
        return true;
    }
    bool AtEnd() {
        Blanks();
        return m_pos == m_text.size();
    }

    // Made in place: moving a value that may hold a string into the optional makes GCC 12 warn
    // (wrongly) of an uninitialised string in optimised sanitizer builds.
    template <typename T, typename Arg> static std::optional<JournalValue> MakeValue(Arg&& value) {
        return std::optional<JournalValue>(std::in_place, std::in_place_type<T>, std::forward<Arg>(value));
    }

    std::optional<JournalValue> Value() {
        Blanks();
        if (m_pos >= m_text.size())
            return std::nullopt;
        const char c = m_text[m_pos];
        if (c == '"') {
            std::optional<std::string> text = Text();
            if (!text)
                return std::nullopt;
            return MakeValue<std::string>(std::move(*text));
        }
        if (TakeWord("true"))
            return MakeValue<bool>(true);
        if (TakeWord("false"))
            return MakeValue<bool>(false);
        if (TakeWord("null"))
            return MakeValue<std::nullptr_t>(nullptr);
        // Anything else must parse as a number. std::from_chars rejects a leading '+', and '{' or
        // '[' fail here, which is how nested values are refused.
        double number = 0;
        const char* first = m_text.data() + m_pos;
        const char* last = m_text.data() + m_text.size();
        const auto [end, error] = std::from_chars(first, last, number);
        if (error != std::errc() || end == first)
            return std::nullopt;
        m_pos += static_cast<std::size_t>(end - first);
        return MakeValue<double>(number);
    }

    // The escapes JsonQuoted writes, and the other short ones of JSON. \uXXXX becomes UTF-8.
    std::optional<std::string> Text() {
        // Take skips whitespace before the quote; inside the string every character is kept as it
        // stands.
        if (!Take('"'))
            return std::nullopt;
        std::string text;
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos++];
            if (c == '"')
                return text;
            if (c != '\\') {
                text += c;
                continue;
            }
            // A backslash as the last character fails the line.
            if (m_pos >= m_text.size())
                return std::nullopt;
            const char e = m_text[m_pos++];
            switch (e) {
            case '"':
            case '\\':
            case '/':
                text += e;
                break;
            case 'n':
                text += '\n';
                break;
            case 'r':
                text += '\r';
                break;
            case 't':
                text += '\t';
                break;
            case 'b':
                text += '\b';
                break;
            case 'f':
                text += '\f';
                break;
            case 'u': {
                unsigned code = 0;
                if (m_pos + 4 > m_text.size())
                    return std::nullopt;
                const auto [end, error] =
                    std::from_chars(m_text.data() + m_pos, m_text.data() + m_pos + 4, code, 16);
                if (error != std::errc() || end != m_text.data() + m_pos + 4)
                    return std::nullopt;
                m_pos += 4;
                AppendUtf8(text, code);
                break;
            }
            default:
                return std::nullopt;
            }
        }
        // The text ended before the closing quote.
        return std::nullopt;
    }

    // Encodes a code of at most 0xFFFF: 0xE9 gives 0xC3 0xA9, and 0x20AC gives 0xE2 0x82 0xAC.
    static void AppendUtf8(std::string& text, unsigned code) {
        if (code < 0x80) {
            text += static_cast<char>(code);
        } else if (code < 0x800) {
            text += static_cast<char>(0xC0 | (code >> 6));
            text += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            text += static_cast<char>(0xE0 | (code >> 12));
            text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
};

// std::get_if returns null for another alternative, so "durationMs":"5" reads as 0 through
// NumberOf.
template <class T> T ValueOf(const JournalLine& line, std::string_view key, T otherwise) {
    const auto found = line.find(key);
    if (found == line.end())
        return otherwise;
    const T* value = std::get_if<T>(&found->second);
    return value ? *value : otherwise;
}

} // namespace

std::optional<JournalLine> ParseJournalLine(std::string_view line) {
    // A fresh reader for each line, starting at position 0.
    return CReader(line).Object();
}

std::string TextOf(const JournalLine& line, std::string_view key) {
    return ValueOf<std::string>(line, key, {});
}

double NumberOf(const JournalLine& line, std::string_view key) {
    return ValueOf<double>(line, key, 0);
}

bool FlagOf(const JournalLine& line, std::string_view key) {
    return ValueOf<bool>(line, key, false);
}

} // namespace cli
