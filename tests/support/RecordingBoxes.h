#pragma once
// A message-box responder for tests: records every request, from whichever thread, and answers
// OK, or the answer it was given to a Yes/No/Cancel question. Boxes asked for by other threads
// than the one that made it can be held until the test releases them, so that a run stays where
// it is. Hand it to what shows the boxes.
#include "platform/Event.h"
#include "platform/MessageBox.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace testsupport {

class RecordingBoxes final : public platform::MessageBoxes {
public:
    // `witness`, when given, sees each request as it comes, on the asking thread, before the
    // answer: for what a test must note at that very moment.
    using Witness = std::function<void(const platform::MessageBoxRequest&)>;

    explicit RecordingBoxes(int questionAnswer = platform::IDYES, Witness witness = {})
        : m_questionAnswer(questionAnswer), m_witness(std::move(witness)) {}
    ~RecordingBoxes() override { Release(); }

    int Show(const platform::MessageBoxRequest& request) override {
        {
            std::lock_guard lock(m_mutex);
            m_seen.push_back(request);
            if (m_witness)
                m_witness(request);
        }
        if (m_holdOtherThreads && std::this_thread::get_id() != m_ownThread)
            m_release.Wait(platform::INFINITE);
        return (request.flags & platform::MB_TYPEMASK) == platform::MB_YESNOCANCEL ? m_questionAnswer
                                                                                   : platform::IDOK;
    }

    // From now on a box asked for by another thread waits for Release().
    void HoldOtherThreads() { m_holdOtherThreads = true; }
    void Release() { m_release.Set(); }

    std::vector<platform::MessageBoxRequest> Seen() const {
        std::lock_guard lock(m_mutex);
        return m_seen;
    }
    std::vector<std::string> Texts() const {
        std::lock_guard lock(m_mutex);
        std::vector<std::string> texts;
        for (const platform::MessageBoxRequest& request : m_seen)
            texts.push_back(request.text);
        return texts;
    }
    void Clear() {
        std::lock_guard lock(m_mutex);
        m_seen.clear();
    }

private:
    const int m_questionAnswer;
    const Witness m_witness;
    mutable std::mutex m_mutex;
    std::vector<platform::MessageBoxRequest> m_seen;
    const std::thread::id m_ownThread = std::this_thread::get_id();
    std::atomic<bool> m_holdOtherThreads{false};
    platform::Event m_release{platform::Event::Reset::Manual};
};

} // namespace testsupport
