/*
 * Writes each message to stderr as one caption-prefixed text with LF line breaks. The answer is
 * the first button of the box.
 */
#include "platform/MessageBox.h"

#include <cstdio>

namespace platform {

int StderrMessageBoxes::Show(const MessageBoxRequest& request) {
    const std::string text = LfLineBreaks(request.text);
    std::fprintf(stderr, "%s%s%s\n", request.caption.c_str(), request.caption.empty() ? "" : ": ",
                 text.c_str());
    // The mask drops the icon and default-button bits. Only MB_YESNOCANCEL answers IDYES, and
    // every other type answers IDOK.
    return (request.flags & MB_TYPEMASK) == MB_YESNOCANCEL ? IDYES : IDOK;
}

std::string LfLineBreaks(std::string_view text) {
    std::string lines;
    lines.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only the CR of a CR LF pair is dropped, and a lone CR is kept.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        lines += text[i];
    }
    return lines;
}

} // namespace platform
