#pragma once

#include <QObject>

#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>

namespace tamsu {

// Time and one-shot timers for the studio's rhythm (watchdog, ready check, debounce,
// collections). The system clock runs on Qt timers; tests substitute a clock they advance
// by hand, so the long timers are checked without waiting for them.
class Clock {
public:
    // A started one-shot timer. Destroying it before it fires cancels it.
    class Timer {
    public:
        virtual ~Timer() = default;
    };

    virtual ~Clock() = default;

    // Monotonic time: intervals stay right when the wall clock is set back or forward.
    virtual std::chrono::microseconds now() const = 0;
    // Calls `callback` once, `delay` from now, on the event loop, unless the timer is
    // destroyed first.
    virtual std::unique_ptr<Timer> start(std::chrono::milliseconds delay, std::function<void()> callback) = 0;

    static Clock &system();
};

// `co_await sleepFor(clock, delay)` resumes the coroutine `delay` later on `clock`. The
// timer lives in the coroutine's frame, so a destroyed coroutine cancels it.
class ClockSleep {
public:
    ClockSleep(Clock &clock, std::chrono::milliseconds delay)
        : m_clock(clock)
        , m_delay(delay)
    {
    }
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        m_timer = m_clock.start(m_delay, [handle] { handle.resume(); });
    }
    void await_resume() noexcept {}

private:
    Clock &m_clock;
    std::chrono::milliseconds m_delay;
    std::unique_ptr<Clock::Timer> m_timer;
};

inline ClockSleep sleepFor(Clock &clock, std::chrono::milliseconds delay)
{
    return ClockSleep(clock, delay);
}

// `auto wait = sleepWhileAlive(owner, clock, delay); if (!co_await wait) co_return;` waits on behalf of
// `owner`: it resumes `delay` later answering true, or at once when `owner` is destroyed
// first, answering false. A coroutine started and left to run for an object thus ends
// with that object instead of waiting for ever (its frame would never be freed).
class OwnedSleep {
public:
    OwnedSleep(const QObject *owner, Clock &clock, std::chrono::milliseconds delay)
        : m_owner(owner)
        , m_clock(&clock)
        , m_delay(delay)
        , m_state(std::make_shared<State>())
    {
        m_state->alive = owner != nullptr;
    }
    bool await_ready() const noexcept { return !m_state->alive; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        State *state = m_state.get();
        state->timer = m_clock->start(m_delay, [handle] { handle.resume(); });
        QObject::connect(m_owner, &QObject::destroyed, &state->ownerWatch, [state, handle] {
            state->timer.reset();
            state->alive = false;
            handle.resume();
        });
    }
    bool await_resume() noexcept
    {
        // Woken by the timer: the owner's end must not wake the coroutine again later.
        if (m_state->alive)
            QObject::disconnect(m_owner, nullptr, &m_state->ownerWatch, nullptr);
        return m_state->alive;
    }

private:
    // Shared, so that the awaiter can be copied (GCC 12 copies an awaited local).
    struct State {
        bool alive = true;
        std::unique_ptr<Clock::Timer> timer;
        // The context of the watch on the owner: it ends with the state.
        QObject ownerWatch;
    };

    const QObject *m_owner;
    Clock *m_clock;
    std::chrono::milliseconds m_delay;
    std::shared_ptr<State> m_state;
};

inline OwnedSleep sleepWhileAlive(const QObject *owner, Clock &clock, std::chrono::milliseconds delay)
{
    return OwnedSleep(owner, clock, delay);
}

} // namespace tamsu
