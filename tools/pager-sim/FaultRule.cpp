/*
 * Turns the text form of a fault rule into a FaultRule, checks a rule against the facts of a
 * received frame, and writes a rule back as text. ParseFaultRule splits the text at commas, trims
 * spaces, and splits each field at its first '='. It passes each key and value to ApplyField,
 * which validates the value and stores it, so a later field with the same key overwrites an
 * earlier one. Matches applies only the frame filters; nth, count and the action are left to the
 * caller.
 */
#include "tools/pager-sim/FaultRule.h"

#include "images/HexDigits.h"
#include "tools/pager-sim/Frames.h"

#include <charconv>

namespace pagersim {
namespace {
// One table serves both parsing the action names and ActionName.
struct ActionNameEntry {
    FaultAction action;
    std::string_view name;
};
constexpr ActionNameEntry kActionNames[] = {
    {FaultAction::Refuse, "refuse"},        {FaultAction::Silence, "silence"},
    {FaultAction::WrongChecksum, "badsum"}, {FaultAction::Noise, "noise"},
    {FaultAction::Split, "split"},          {FaultAction::Delay, "delay"},
};

// Only spaces are trimmed; tabs stay part of the key or value.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

std::optional<std::uint32_t> ParseNumber(std::string_view text, std::uint32_t max) {
    int base = 10;
    // Examples: "0x1F" gives 31, and "0x10000" fails against a max of 0xFFFF. "-1", "+1" and
    // "12ab" fail because from_chars takes no sign and the whole text must be consumed. "0x" alone
    // is not taken as a prefix, so it fails as decimal.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty() || value > max)
        return std::nullopt;
    return value;
}

// Exactly two hex digits.
std::optional<std::uint8_t> ParseHexByte(std::string_view text) {
    const auto bytes = images::HexBytesOf(text);
    if (!bytes || bytes->size() != 1)
        return std::nullopt;
    return bytes->front();
}

bool Fail(std::string* error, std::string text) {
    if (error)
        *error = std::move(text);
    return false;
}

bool ApplyField(FaultRule& rule, bool& haveCommand, std::string_view key, std::string_view value,
                std::string* error) {
    if (key == "cmd") {
        // "75:62" gives group 0x75 and command 0x62. With no colon or a bad group the command is
        // never parsed, so checking `command` covers every failure and `*group` is only read when
        // both parsed.
        const auto colon = value.find(':');
        const auto group =
            colon == std::string_view::npos ? std::nullopt : ParseHexByte(value.substr(0, colon));
        const auto command = group ? ParseHexByte(value.substr(colon + 1)) : std::nullopt;
        if (!command)
            return Fail(error, "cmd must be GG:CC in hex, such as 75:62");
        rule.group = *group;
        rule.command = *command;
        haveCommand = true;
        return true;
    }
    if (key == "block" || key == "addr") {
        const auto number = ParseNumber(value, 0xFFFF);
        if (!number)
            return Fail(error, std::string(key) + " must be a number from 0 to 0xFFFF");
        (key == "block" ? rule.block : rule.address) = static_cast<std::uint16_t>(*number);
        return true;
    }
    if (key == "boot") {
        if (value != "0" && value != "1")
            return Fail(error, "boot must be 1 or 0");
        rule.bootBlock = value == "1";
        return true;
    }
    if (key == "nth" || key == "count" || key == "ms") {
        const auto number = ParseNumber(value, 0xFFFFFFFFu);
        // nth is 1-based, so 0 is rejected. count 0 and ms 0 are accepted as "every time" and "the
        // default".
        if (!number || (key == "nth" && *number == 0))
            return Fail(error, std::string(key) +
                                   (key == "nth" ? " must be a number from 1 on" : " must be a number"));
        (key == "nth" ? rule.nth : key == "count" ? rule.count : rule.ms) = *number;
        return true;
    }
    if (key == "action") {
        // Names must match exactly, including case.
        for (const auto& entry : kActionNames) {
            if (entry.name == value) {
                rule.action = entry.action;
                return true;
            }
        }
        return Fail(error, "action must be refuse, silence, badsum, noise, split or delay");
    }
    if (key == "noise") {
        // ParseHexBytes allows spaces, so "55 AA 00" is the same as "55AA00".
        const auto bytes = ParseHexBytes(value);
        if (!bytes || bytes->empty())
            return Fail(error, "noise must be hex bytes, such as 55AA00");
        rule.noise = *bytes;
        return true;
    }
    return Fail(error, "unknown key '" + std::string(key) + "'");
}
} // namespace

bool Matches(const FaultRule& rule, const FrameFacts& facts) {
    // Group and command must always agree. Each optional filter applies only when set, and a set
    // filter rejects a frame that lacks that fact, so block=5 never matches a frame without a
    // block number.
    if (rule.group != facts.group || rule.command != facts.command)
        return false;
    if (rule.block && (!facts.block || *facts.block != *rule.block))
        return false;
    // The boot filter also needs a block number in the frame, so it matches only block writes.
    if (rule.bootBlock && (!facts.block || facts.bootBlock != *rule.bootBlock))
        return false;
    if (rule.address && (!facts.address || *facts.address != *rule.address))
        return false;
    return true;
}

const char* ActionName(FaultAction action) {
    for (const auto& entry : kActionNames)
        if (entry.action == action)
            return entry.name.data();
    return "?";
}

std::string RuleText(const FaultRule& rule) {
    std::string result =
        "cmd=" + images::HexDigitsText(rule.group, 2) + ":" + images::HexDigitsText(rule.command, 2);
    if (rule.block)
        result += ",block=0x" + images::HexDigitsText(*rule.block, 4);
    if (rule.bootBlock)
        result += *rule.bootBlock ? ",boot=1" : ",boot=0";
    if (rule.address)
        result += ",addr=0x" + images::HexDigitsText(*rule.address, 4);
    // nth, count and action are always written, even at their defaults; ms and noise only when
    // they are set.
    result += ",nth=" + std::to_string(rule.nth) + ",count=" + std::to_string(rule.count) +
              ",action=" + ActionName(rule.action);
    if (rule.ms != 0)
        result += ",ms=" + std::to_string(rule.ms);
    if (!rule.noise.empty())
        result += ",noise=" + images::HexBytesText(rule.noise);
    return result;
}

std::optional<FaultRule> ParseFaultRule(std::string_view text, std::string* error) {
    FaultRule rule;
    bool haveCommand = false;
    while (!text.empty()) {
        // A trailing comma leaves empty text and ends the loop. An empty field between two commas
        // has no '=' and fails.
        const auto comma = text.find(',');
        const std::string_view field = Trim(text.substr(0, comma));
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        const auto equals = field.find('=');
        if (equals == std::string_view::npos) {
            Fail(error, "'" + std::string(field) + "' is not key=value");
            return std::nullopt;
        }
        if (!ApplyField(rule, haveCommand, Trim(field.substr(0, equals)), Trim(field.substr(equals + 1)),
                        error))
            return std::nullopt;
    }
    // Empty input also ends here with this error.
    if (!haveCommand) {
        Fail(error, "a rule needs cmd=GG:CC");
        return std::nullopt;
    }
    return rule;
}

} // namespace pagersim
