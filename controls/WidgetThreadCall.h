#pragma once
// Runs calls on the thread that owns a widget. The upgrade run drives the dialog's controls from
// its worker thread, but a widget may only be touched on its own thread: a call from elsewhere is
// queued to that thread and the caller waits until it has run, as with a message sent to a window
// of another thread. The call itself is handed over through a mutex and an event of our own, not
// through the functor Qt would carry, so that ThreadSanitizer sees every hand-over.
#include "platform/Event.h"

#include <QObject>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>

class CWidgetThreadCall : public QObject {
    Q_OBJECT
public:
    // Made on the owner's thread, as a child of `owner`, so that it goes away with it.
    explicit CWidgetThreadCall(QObject* owner);
    ~CWidgetThreadCall() override;

    bool IsOwnerThread() const { return std::this_thread::get_id() == m_ownerThread; }

    // Runs `call` on the owner's thread and returns once it has run; on the owner's thread it runs
    // at once. From another thread the owner's thread must be running its event loop and must not
    // be waiting for the caller, or both wait forever. False when the call was dropped because the
    // owner went away before it ran.
    bool Run(std::function<void()> call);

    // As Run, for a call with a result; a dropped call gives a value-initialised result.
    template <class F> std::invoke_result_t<F&> Call(F&& call) {
        using Result = std::invoke_result_t<F&>;
        if (IsOwnerThread())
            return call();
        std::optional<Result> result;
        Run([&] { result.emplace(call()); });
        return result ? std::move(*result) : Result{};
    }

private Q_SLOTS:
    void RunPending();

private:
    struct SPending {
        std::function<void()> call;
        platform::Event done{platform::Event::Reset::Manual};
    };

    const std::thread::id m_ownerThread;
    std::mutex m_mutex;
    std::deque<std::shared_ptr<SPending>> m_pending;
};
