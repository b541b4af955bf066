#include "run/MessageAdvice.h"

#include "images/DefaultCodeplug.h"
#include "run/RunMessages.h"

#include <iterator>

namespace {

constexpr const char* kUntouched = "untouched";
constexpr const char* kCodeplugUnchanged = "firmware new, codeplug unchanged";
constexpr const char* kRunAgain = "run again";

// The heading of each entry is taken from the message's own text, so the two cannot drift apart.
struct Entry {
    const char* text;
    const char* condition;
    const char* action;
};

const Entry kEntries[] = {
    {runtext::kCommError1, kUntouched,
     "connect the cradle; check that lsusb shows 10c4:ea60, and --check for brltty"},
    {runtext::kSelfProgramWarning, kUntouched,
     "repeat steps 2 to 7 of putting the pager into programming mode"},
    {runtext::kReadError5,
     "before the firmware pass: untouched; in the codeplug part: firmware new, codeplug unchanged",
     "seat the pager in the cradle, check the cable; run again"},
    {runtext::kFwNewerWarning, "firmware not written; the run goes on with the codeplug part",
     "nothing; use a newer kit to upgrade it"},
    {runtext::kHexFileFault, kUntouched, "put the kit's dorvel.kvx in the Samples folder"},
    {runtext::kWriteError12, "firmware unchanged", "run again; if it repeats, repeat steps 2 to 7"},
    {runtext::kWriteError13,
     "application firmware partly or wholly erased: the pager does not work until a run completes",
     "run again at once; do not take the pager out of programming mode"},
    {runtext::kWriteError18, "firmware incomplete", "run again at once"},
    {runtext::kWriteError14, "new application, boot area being replaced",
     "run again at once; do not power the pager off"},
    {runtext::kWriteError15, "new application, new boot area staged but not active", kRunAgain},
    {runtext::kWriteError16, "firmware written, update not closed", kRunAgain},
    {runtext::kWriteError17, "depends on the firmware step: as Write Error #12 to #16",
     "seat the pager, check the cable; run again at once"},
    {runtext::kReadError1, kCodeplugUnchanged, "run again with No (or --codeplug default)"},
    {runtext::kReadError2, kCodeplugUnchanged, kRunAgain},
    {runtext::kReadError3, kCodeplugUnchanged, kRunAgain},
    {images::kFileError1Text, kCodeplugUnchanged, "copy the model's .ppg into the Samples folder; run again"},
    {images::kFileError2Text, kCodeplugUnchanged, "replace the file with the kit's; run again"},
    {runtext::kReadError8, kCodeplugUnchanged, kRunAgain},
    {runtext::kCpNewerWarning, "firmware new, codeplug unchanged", "nothing; the newer codeplug stays"},
    {runtext::kWriteError1, kCodeplugUnchanged, kRunAgain},
    {runtext::kWriteError2, "codeplug partly written: the pager may misbehave", "run again with No at once"},
    {runtext::kWriteError5, "codeplug partly written or not closed", "seat the pager; run again with No"},
    {runtext::kWriteError3, "codeplug written, not closed", "run again with No"},
    {runtext::kWriteError4, "firmware new, codeplug as chosen, pager not told the run ended", kRunAgain},
};

std::string_view Trimmed(std::string_view text) {
    const auto end = text.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

} // namespace

std::string MessageHeading(std::string_view messageText) {
    return std::string(Trimmed(messageText.substr(0, messageText.find("\r\n"))));
}

std::string MessageOneLine(std::string_view messageText) {
    std::string line;
    for (std::size_t start = 0; start <= messageText.size();) {
        auto end = messageText.find("\r\n", start);
        if (end == std::string_view::npos)
            end = messageText.size();
        const std::string_view part = Trimmed(messageText.substr(start, end - start));
        if (!part.empty())
            line += (line.empty() ? "" : " ") + std::string(part);
        start = end + 2;
    }
    return line;
}

std::optional<MessageAdvice> AdviceFor(std::string_view messageText) {
    for (const Entry& entry : kEntries) {
        // Warnings go on with the kit's version after their fixed start; numbered messages are
        // known by their heading.
        const std::string heading = MessageHeading(entry.text);
        if (messageText.substr(0, heading.size()) == heading &&
            (messageText.size() == heading.size() || messageText[heading.size()] == ' ' ||
             messageText[heading.size()] == '\r'))
            return MessageAdvice{heading, entry.condition, entry.action};
    }
    return std::nullopt;
}
