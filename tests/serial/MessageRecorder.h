#pragma once
// Answers every message box with OK and keeps what was asked, from whichever thread.
#include "platform/MessageBox.h"

#include <mutex>
#include <vector>

class MessageRecorder {
public:
    MessageRecorder() {
        platform::SetMessageBoxHandler([this](const platform::MessageBoxRequest& request) {
            std::lock_guard lock(m_mutex);
            m_requests.push_back(request);
            return platform::IDOK;
        });
    }
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;
    ~MessageRecorder() { platform::SetMessageBoxHandler({}); }

    std::vector<platform::MessageBoxRequest> Requests() const {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<platform::MessageBoxRequest> m_requests;
};
