#pragma once

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace tamsu {

// Runs `work` on the global thread pool and yields its result. The result is moved out to
// the awaiting thread, and `work` (with everything it captured) ends on the worker: no copy
// of a large buffer stays behind in a future's result store to be freed later by whichever
// thread lets go of that future last.
template <typename Work> QCoro::Task<std::invoke_result_t<Work &>> runOffThread(Work work)
{
    using Result = std::invoke_result_t<Work &>;
    auto slot = std::make_shared<std::optional<Result>>();
    QFuture<void> done = QtConcurrent::run([slot, work = std::move(work)]() mutable {
        Work running = std::move(work);
        slot->emplace(running());
    });
    co_await done;
    co_return std::move(**slot);
}

// Lets go of `value` on the global thread pool. Freeing a buffer of tens of megabytes takes
// the thread that does it tens of milliseconds, which the UI thread cannot spare. A value
// still shared with another owner is freed by the last one, so callers hand over their
// last reference.
template <typename T> void releaseOffThread(T &&value)
{
    QThreadPool::globalInstance()->start(
        [held = std::forward<T>(value)]() mutable { std::decay_t<T> released = std::move(held); });
}

} // namespace tamsu
