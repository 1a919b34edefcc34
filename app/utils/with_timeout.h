#pragma once

#include "utils/clock.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <coroutine>
#include <memory>
#include <optional>

namespace tamsu {

namespace detail {

// A task racing a timer: whichever settles first wins; the loser is ignored.
template <typename T> struct TimeoutRace {
    std::optional<T> value;
    bool settled = false;
    std::coroutine_handle<> waiter;
    std::unique_ptr<Clock::Timer> timer;

    void settle()
    {
        if (settled)
            return;
        settled = true;
        timer.reset();
        if (const auto resumed = std::exchange(waiter, {}))
            resumed.resume();
    }
};

// Holds the race by plain pointer: the awaiting frame owns it, and GCC 12 mishandles awaiter
// temporaries with non-trivial destructors.
template <typename T> struct TimeoutRaceAwaiter {
    TimeoutRace<T> *race;

    bool await_ready() const noexcept { return race->settled; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { race->waiter = handle; }
    void await_resume() const noexcept {}
};

template <typename T> QCoro::Task<> runTimeoutRace(QCoro::Task<T> task, std::shared_ptr<TimeoutRace<T>> race)
{
    T value = co_await std::move(task);
    if (race->settled)
        co_return;
    race->value = std::move(value);
    race->settle();
}

} // namespace detail

// Awaits `task` for at most `limit` on `clock`: its result, or nothing when the limit passed
// first. A task that outlives its limit is not cancelled; its late result is dropped.
template <typename T>
QCoro::Task<std::optional<T>> withTimeout(Clock &clock, QCoro::Task<T> task, std::chrono::milliseconds limit)
{
    auto race = std::make_shared<detail::TimeoutRace<T>>();
    race->timer = clock.start(limit, [weak = std::weak_ptr(race)] {
        if (const auto running = weak.lock())
            running->settle();
    });
    detail::runTimeoutRace(std::move(task), race);
    detail::TimeoutRaceAwaiter<T> settled{race.get()};
    co_await settled;
    co_return std::move(race->value);
}

} // namespace tamsu
