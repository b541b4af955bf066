#include "controls/WidgetThreadCall.h"

CWidgetThreadCall::CWidgetThreadCall(QObject* owner)
    : QObject(owner), m_ownerThread(std::this_thread::get_id()) {}

CWidgetThreadCall::~CWidgetThreadCall() {
    // Callers still waiting for a call that will never run are let go.
    std::lock_guard lock(m_mutex);
    for (const auto& pending : m_pending)
        pending->done.Close();
    m_pending.clear();
}

bool CWidgetThreadCall::Run(std::function<void()> call) {
    if (IsOwnerThread()) {
        call();
        return true;
    }
    auto pending = std::make_shared<SPending>();
    pending->call = std::move(call);
    {
        std::lock_guard lock(m_mutex);
        m_pending.push_back(pending);
    }
    // Invoked by name, so the posted event carries no data of ours.
    QMetaObject::invokeMethod(this, "RunPending", Qt::QueuedConnection);
    return pending->done.Wait(platform::INFINITE) == platform::WAIT_OBJECT_0;
}

void CWidgetThreadCall::RunPending() {
    for (;;) {
        std::shared_ptr<SPending> next;
        {
            std::lock_guard lock(m_mutex);
            if (m_pending.empty())
                return;
            next = std::move(m_pending.front());
            m_pending.pop_front();
        }
        next->call();
        next->done.Set();
    }
}
