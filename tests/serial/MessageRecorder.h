#pragma once
// Answers every message box with OK and keeps what was asked, from whichever thread.
#include "platform/MessageBox.h"

#include <mutex>
#include <vector>

class MessageRecorder final : public platform::MessageBoxes {
public:
    int Show(const platform::MessageBoxRequest& request) override {
        std::lock_guard lock(m_mutex);
        m_requests.push_back(request);
        return platform::IDOK;
    }

    std::vector<platform::MessageBoxRequest> Requests() const {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<platform::MessageBoxRequest> m_requests;
};
