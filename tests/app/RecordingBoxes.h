#pragma once
// A message-box handler for tests: records every request and answers OK (or Yes). Boxes asked
// for by other threads can be held until the test releases them, so that a run stays where it is.
#include "platform/Event.h"
#include "platform/MessageBox.h"

#include <QThread>

#include <atomic>
#include <mutex>
#include <vector>

class CRecordingBoxes {
public:
    CRecordingBoxes() {
        platform::SetMessageBoxHandler([this](const platform::MessageBoxRequest& request) {
            {
                std::lock_guard lock(m_mutex);
                m_seen.push_back(request);
            }
            if (m_holdOtherThreads && QThread::currentThread() != m_guiThread)
                m_release.Wait(platform::INFINITE);
            return (request.flags & platform::MB_TYPEMASK) == platform::MB_YESNOCANCEL ? platform::IDYES
                                                                                       : platform::IDOK;
        });
    }
    ~CRecordingBoxes() {
        Release();
        platform::SetMessageBoxHandler({});
    }
    CRecordingBoxes(const CRecordingBoxes&) = delete;
    CRecordingBoxes& operator=(const CRecordingBoxes&) = delete;

    // From now on a box asked for by another thread than the GUI thread waits for Release().
    void HoldOtherThreads() { m_holdOtherThreads = true; }
    void Release() { m_release.Set(); }

    std::vector<platform::MessageBoxRequest> Seen() const {
        std::lock_guard lock(m_mutex);
        return m_seen;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<platform::MessageBoxRequest> m_seen;
    QThread* const m_guiThread = QThread::currentThread();
    std::atomic<bool> m_holdOtherThreads{false};
    platform::Event m_release{platform::Event::Reset::Manual};
};
