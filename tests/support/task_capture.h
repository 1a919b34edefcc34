#pragma once

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace tamsu::test {

// Runs `task` to its end on the event loop and keeps its result, so a test can wait for
// it with QTRY_VERIFY instead of a nested event loop.
template <typename T> std::shared_ptr<std::optional<T>> captureResult(QCoro::Task<T> task)
{
    auto result = std::make_shared<std::optional<T>>();
    // Arguments only, no captures: a coroutine lambda's captures die with the lambda object.
    [](QCoro::Task<T> running, std::shared_ptr<std::optional<T>> target) -> QCoro::Task<void> {
        *target = co_await std::move(running);
    }(std::move(task), result);
    return result;
}

// Whether `task` has finished, for tasks without a result.
inline std::shared_ptr<bool> captureDone(QCoro::Task<void> task)
{
    auto done = std::make_shared<bool>(false);
    [](QCoro::Task<void> running, std::shared_ptr<bool> target) -> QCoro::Task<void> {
        co_await std::move(running);
        *target = true;
    }(std::move(task), done);
    return done;
}

} // namespace tamsu::test
