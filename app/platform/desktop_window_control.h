#pragma once

#include "platform/window_control.h"

#include <QPointer>
#include <QWidget>

namespace tamsu {

// Window control over one top-level Qt window. Operations on a window that is gone
// complete without effect.
class DesktopWindowControl : public WindowControl {
public:
    explicit DesktopWindowControl(QWidget *window);

    QCoro::Task<void> ensureInitialized() override;
    QCoro::Task<void> waitUntilReadyToShow(WindowOptions options,
                                           std::function<QCoro::Task<void>()> whenReady) override;
    QCoro::Task<void> show() override;
    QCoro::Task<void> maximize() override;
    QCoro::Task<void> focus() override;
    QCoro::Task<bool> isFullScreen() override;
    QCoro::Task<void> setFullScreen(bool fullScreen) override;

private:
    void apply(const WindowOptions &options);

    QPointer<QWidget> m_window;
};

} // namespace tamsu
