#pragma once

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

} // namespace tamsu
