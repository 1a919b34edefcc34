/*
 * Picks the WindowControl the app talks to. A replacement set through setInstance wins over the
 * one the host registered through setPlatformInstance. When neither is set, a detached control is
 * used; its operations do nothing, and it reports not full screen. Neither pointer is owned, so
 * whoever sets one must set null again before destroying it.
 */
#include "platform/window_control.h"

namespace tamsu {

namespace {

// Stands in while no host window is bound (tools and tests without a host): every
// operation completes without effect.
class DetachedWindowControl : public WindowControl {
public:
    QCoro::Task<void> ensureInitialized() override { co_return; }
    QCoro::Task<void> waitUntilReadyToShow(WindowOptions, std::function<QCoro::Task<void>()>) override
    {
        co_return;
    }
    QCoro::Task<void> show() override { co_return; }
    QCoro::Task<void> maximize() override { co_return; }
    QCoro::Task<void> focus() override { co_return; }
    QCoro::Task<bool> isFullScreen() override { co_return false; }
    QCoro::Task<void> setFullScreen(bool) override { co_return; }
};

WindowControl *s_replacement = nullptr;
WindowControl *s_platform = nullptr;

} // namespace

WindowControl &WindowControl::instance()
{
    if (s_replacement)
        return *s_replacement;
    if (s_platform)
        return *s_platform;
    // This is built on the first fallback only and lives until program exit, so the returned
    // reference stays valid.
    static DetachedWindowControl s_detached;
    return s_detached;
}

void WindowControl::setInstance(WindowControl *control)
{
    s_replacement = control;
}

void WindowControl::setPlatformInstance(WindowControl *control)
{
    s_platform = control;
}

} // namespace tamsu
