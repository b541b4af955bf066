#include "platform/MessageBox.h"

#include <cstdio>
#include <memory>
#include <mutex>

namespace platform {
namespace {

std::mutex g_handlerMutex;
std::shared_ptr<MessageBoxHandler> g_handler;

int DefaultHandler(const MessageBoxRequest& request) {
    const std::string text = LfLineBreaks(request.text);
    std::fprintf(stderr, "%s%s%s\n", request.caption.c_str(), request.caption.empty() ? "" : ": ",
                 text.c_str());
    return (request.flags & MB_TYPEMASK) == MB_YESNOCANCEL ? IDYES : IDOK;
}

int Dispatch(const MessageBoxRequest& request) {
    std::shared_ptr<MessageBoxHandler> handler;
    {
        std::lock_guard lock(g_handlerMutex);
        handler = g_handler;
    }
    return handler ? (*handler)(request) : DefaultHandler(request);
}

} // namespace

void SetMessageBoxHandler(MessageBoxHandler handler) {
    std::lock_guard lock(g_handlerMutex);
    g_handler = handler ? std::make_shared<MessageBoxHandler>(std::move(handler)) : nullptr;
}

int ShowMessageBox(const std::string& text, const std::string& caption, unsigned flags, void* owner) {
    return Dispatch(MessageBoxRequest{text, caption, flags, owner, true});
}

void ReportMessage(const std::string& text, const std::string& caption, unsigned flags) {
    Dispatch(MessageBoxRequest{text, caption, flags, nullptr, false});
}

std::string LfLineBreaks(std::string_view text) {
    std::string lines;
    lines.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        lines += text[i];
    }
    return lines;
}

} // namespace platform
