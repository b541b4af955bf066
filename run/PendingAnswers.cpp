/*
 * Each question guards its settled flag and answer with its own mutex and condition variable, and
 * Settle lets only the first answer or cancel count. The collection's mutex guards just the
 * cancelled flag and the list of open questions. Wait blocks on the question's lock, then takes
 * the question off the list under the collection's lock; Cancel swaps the list out and settles
 * those questions after releasing the collection's lock.
 */
#include "run/PendingAnswers.h"

#include <algorithm>

bool CPendingAnswers::CQuestion::Answer(int answer) {
    return Settle(answer);
}

bool CPendingAnswers::CQuestion::Settled() const {
    std::lock_guard lock(m_mutex);
    return m_bSettled;
}

bool CPendingAnswers::CQuestion::Settle(std::optional<int> answer) {
    std::lock_guard lock(m_mutex);
    if (m_bSettled)
        return false;
    m_bSettled = true;
    m_answer = answer;
    m_cv.notify_all();
    return true;
}

CPendingAnswers::Question CPendingAnswers::Open() {
    auto question = std::make_shared<CQuestion>();
    std::lock_guard lock(m_mutex);
    // Checked under the lock, so a question opened while Cancel runs is either in the list Cancel
    // takes or settled here.
    if (m_bCancelled)
        question->Settle(std::nullopt);
    else
        m_open.push_back(question);
    return question;
}

std::optional<int> CPendingAnswers::Wait(const Question& question) {
    std::optional<int> answer;
    {
        std::unique_lock lock(question->m_mutex);
        question->m_cv.wait(lock, [&] { return question->m_bSettled; });
        answer = question->m_answer;
    }
    std::lock_guard lock(m_mutex);
    std::erase(m_open, question);
    return answer;
}

void CPendingAnswers::Cancel() {
    std::vector<Question> open;
    {
        std::lock_guard lock(m_mutex);
        m_bCancelled = true;
        open.swap(m_open);
    }
    for (const Question& question : open)
        question->Settle(std::nullopt);
}
