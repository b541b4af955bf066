#pragma once
// The questions a host hands to another thread to show, and the waits for their answers: the
// thread that shows a question answers it, and a run being stopped cancels it, whichever comes
// first. Once cancelled, every later question is cancelled at once: a stopped run asks nothing.
// Several threads may wait at the same time; a cancel releases them all.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class CPendingAnswers {
public:
    class CQuestion {
    public:
        // The first answer counts; false when the question was answered or cancelled before.
        bool Answer(int answer);
        // True when nobody waits for this answer any more: show nothing.
        bool Settled() const;

    private:
        friend class CPendingAnswers;
        bool Settle(std::optional<int> answer);

        mutable std::mutex m_mutex;
        std::condition_variable m_cv;
        bool m_bSettled = false;
        std::optional<int> m_answer;
    };
    using Question = std::shared_ptr<CQuestion>;

    // A new question; already settled when the questions were cancelled.
    Question Open();
    // Waits for the question's answer (the asking thread); nothing when it was cancelled.
    std::optional<int> Wait(const Question& question);
    // Cancels the open questions and every later one (any thread).
    void Cancel();

private:
    std::mutex m_mutex;
    bool m_bCancelled = false;
    std::vector<Question> m_open;
};
