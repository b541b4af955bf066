/*
 * Matches a run message to its entry in a fixed table of conditions and actions, and flattens
 * message texts for one-line output. A message's lines are split by CR LF, and its heading is the
 * first line with trailing blanks removed. AdviceFor tries the entries in table order and returns
 * the first entry whose heading starts the given message. MessageOneLine joins the trimmed,
 * non-empty lines with single blanks.
 */
#include "run/MessageAdvice.h"

#include "images/DefaultCodeplug.h"
#include "run/RunMessages.h"

#include <iterator>

namespace {

// The heading of each entry is taken from the message's own text, so the two cannot drift apart.
struct Entry {
    // text is the message as shown. condition tells what state the pager is left in. action tells
    // the technician what to do next.
    const char* text;
    const char* condition;
    const char* action;
};

// Taken word for word from the message table of the technician's manual (docs/manual.md), less its
// markup; a test holds the two together.
const Entry kEntries[] = {
    {runtext::kCommError1, "untouched",
     "connect the cradle; check that lsusb shows 10c4:ea60, and --check for brltty (section 9)"},
    {runtext::kSelfProgramWarning, "untouched", "repeat steps 2 to 7 of section 4"},
    {runtext::kReadError5,
     "before the firmware part: untouched; in the codeplug part: firmware new, codeplug unchanged",
     "seat the pager in the cradle, check the cable; run again"},
    {runtext::kFwNewerWarning, "firmware not written; the run goes on with the codeplug part",
     "nothing; use a newer kit to upgrade it"},
    {runtext::kHexFileFault, "untouched",
     "put the kit's dorvel.kvx in a kit folder (section 3); --check says where it is looked for"},
    {runtext::kWriteError12, "firmware unchanged", "run again; if it repeats, repeat steps 2 to 7"},
    {runtext::kWriteError13, "no usable firmware: application partly or wholly erased",
     "run again at once, with the pager left in the cradle (section 8)"},
    {runtext::kWriteError18, "no usable firmware: firmware incomplete",
     "run again at once, with the pager left in the cradle (section 8)"},
    {runtext::kWriteError14, "no usable firmware: new application, boot area being replaced",
     "run again at once, with the pager left in the cradle (section 8)"},
    {runtext::kWriteError15, "no usable firmware: new boot area staged but not active",
     "run again at once, with the pager left in the cradle (section 8)"},
    {runtext::kWriteError16, "firmware written and swapped in, update not closed", "run again"},
    {runtext::kWriteError17,
     "as #12 to #16 for the step it stopped in: from the erase to the swap, no usable firmware",
     "seat the pager, check the cable; run again at once (section 8)"},
    {runtext::kReadError1, "firmware new, codeplug unchanged",
     "run again with \"No\" (or --codeplug default)"},
    {runtext::kReadError2, "firmware new, codeplug unchanged", "run again"},
    {runtext::kReadError3, "firmware new, codeplug unchanged", "run again"},
    {images::kFileError1Text, "firmware new, codeplug unchanged",
     "copy the model's .ppg into the kit folder that holds dorvel.kvx; run again"},
    {images::kFileError2Text, "firmware new, codeplug unchanged",
     "replace the file with the kit's; run again"},
    {runtext::kReadError8, "firmware new, codeplug unchanged", "run again"},
    {runtext::kCpNewerWarning, "firmware new, codeplug unchanged", "nothing; the newer codeplug stays"},
    {runtext::kWriteError1, "firmware new, codeplug unchanged", "run again"},
    {runtext::kWriteError2, "codeplug partly written: the pager may misbehave",
     "run again with \"No\" at once"},
    {runtext::kWriteError5, "codeplug partly written or not closed", "seat the pager; run again with \"No\""},
    {runtext::kWriteError3, "codeplug written, not closed", "run again with \"No\""},
    {runtext::kWriteError4, "firmware new, codeplug as chosen, pager not told the run ended", "run again"},
};

// Only trailing blanks are removed, so "Error 5  " gives "Error 5". An all-blank or empty text
// gives an empty view.
std::string_view Trimmed(std::string_view text) {
    const auto end = text.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

} // namespace

// Without a CR LF, find returns npos and substr takes the whole text.
std::string MessageHeading(std::string_view messageText) {
    return std::string(Trimmed(messageText.substr(0, messageText.find("\r\n"))));
}

std::string MessageOneLine(std::string_view messageText) {
    std::string line;
    // The <= test lets the part after a final CR LF, or an empty text, be visited once. start then
    // passes the size, and the loop ends. "A  \r\n\r\nB" gives "A B".
    for (std::size_t start = 0; start <= messageText.size();) {
        auto end = messageText.find("\r\n", start);
        if (end == std::string_view::npos)
            end = messageText.size();
        const std::string_view part = Trimmed(messageText.substr(start, end - start));
        if (!part.empty())
            line += (line.empty() ? "" : " ") + std::string(part);
        // Skips the two characters of CR LF. At the last part this moves start beyond the size,
        // which ends the loop.
        start = end + 2;
    }
    return line;
}

std::optional<MessageAdvice> AdviceFor(std::string_view messageText) {
    for (const Entry& entry : kEntries) {
        // Warnings go on with the kit's version after their fixed start; numbered messages are
        // known by their heading.
        const std::string heading = MessageHeading(entry.text);
        // The heading must be followed by the end, a blank or a CR. A heading "Error 1" therefore
        // does not take a message that starts "Error 12". A warning can still match when the kit's
        // version follows its heading after a blank.
        if (messageText.substr(0, heading.size()) == heading &&
            (messageText.size() == heading.size() || messageText[heading.size()] == ' ' ||
             messageText[heading.size()] == '\r'))
            return MessageAdvice{heading, entry.condition, entry.action};
    }
    // A message with no entry gets no advice.
    return std::nullopt;
}
