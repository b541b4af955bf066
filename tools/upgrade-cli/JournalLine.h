#pragma once
// Reads one journal line back: a flat JSON object of texts, numbers and flags, as CJsonLine
// writes it. Anything else (nested values, a broken line) is not a journal line.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace cli {

using JournalValue = std::variant<std::nullptr_t, bool, double, std::string>;
using JournalLine = std::map<std::string, JournalValue, std::less<>>;

std::optional<JournalLine> ParseJournalLine(std::string_view line);

// The value under `key` as a text, a number or a flag; empty, 0 or false when it is missing or of
// another kind.
std::string TextOf(const JournalLine& line, std::string_view key);
double NumberOf(const JournalLine& line, std::string_view key);
bool FlagOf(const JournalLine& line, std::string_view key);

} // namespace cli
