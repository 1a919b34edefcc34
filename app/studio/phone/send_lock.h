#pragma once

#include <QCoro/QCoroTask>

#include <coroutine>
#include <deque>
#include <functional>

namespace tamsu {

// One queue for everything written to the relay socket: actions run one at a time, in the
// order in which run() was called, each once the one before has ended, whether it succeeded
// or failed.
class SendLock {
public:
    SendLock() = default;
    SendLock(const SendLock &) = delete;
    SendLock &operator=(const SendLock &) = delete;

    // Completes with the action's own value, or fails with its error.
    template <typename T> QCoro::Task<T> run(std::function<QCoro::Task<T>()> action)
    {
        Enter enter{this};
        co_await enter;
        const Held held{*this};
        auto running = action();
        if constexpr (std::is_void_v<T>)
            co_await running;
        else
            co_return co_await running;
    }

    bool busy() const { return m_busy; }

private:
    // Waits for the lock. leave() hands the lock to a waiter without freeing it in between.
    struct Enter {
        SendLock *lock;
        bool await_ready() const
        {
            if (lock->m_busy)
                return false;
            lock->m_busy = true;
            return true;
        }
        void await_suspend(std::coroutine_handle<> handle) const { lock->m_waiting.push_back(handle); }
        void await_resume() const noexcept {}
    };
    // Holds the lock until the action has ended, however it ends.
    struct Held {
        SendLock &lock;
        ~Held() { lock.leave(); }
    };

    // Hands the lock to the next waiter on the next turn of the event loop (so a long queue of
    // quick actions does not nest), or frees it.
    void leave();

    bool m_busy = false;
    std::deque<std::coroutine_handle<>> m_waiting;
};

} // namespace tamsu
