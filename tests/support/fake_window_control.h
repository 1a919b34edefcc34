#pragma once

#include "platform/window_control.h"

namespace tamsu::test {

// A window control without a window that remembers the full-screen state and counts
// how often it was set.
class FakeWindowControl : public WindowControl {
public:
    QCoro::Task<void> ensureInitialized() override { co_return; }
    QCoro::Task<void> waitUntilReadyToShow(WindowOptions, std::function<QCoro::Task<void>()>) override
    {
        co_return;
    }
    QCoro::Task<void> show() override { co_return; }
    QCoro::Task<void> maximize() override { co_return; }
    QCoro::Task<void> focus() override { co_return; }
    QCoro::Task<bool> isFullScreen() override { co_return fullScreen; }
    QCoro::Task<void> setFullScreen(bool value) override
    {
        fullScreen = value;
        ++toggles;
        co_return;
    }

    bool fullScreen = false;
    int toggles = 0;
};

} // namespace tamsu::test
