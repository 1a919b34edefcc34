#pragma once

#include <QColor>
#include <QCoro/QCoroTask>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

namespace tamsu {

struct WindowOptions {
    QSize size;
    bool center = false;
    QSize minimumSize;
    QColor backgroundColor;
    QString title;
};

// Control of the application's one desktop window (the host's main window).
class WindowControl {
public:
    virtual ~WindowControl() = default;
    virtual QCoro::Task<void> ensureInitialized() = 0;
    // Applies size, centring, minimum size, background colour and title in that order,
    // then calls `whenReady` without waiting for it.
    virtual QCoro::Task<void> waitUntilReadyToShow(WindowOptions options,
                                                   std::function<QCoro::Task<void>()> whenReady) = 0;
    virtual QCoro::Task<void> show() = 0;
    virtual QCoro::Task<void> maximize() = 0;
    virtual QCoro::Task<void> focus() = 0;
    virtual QCoro::Task<bool> isFullScreen() = 0;
    virtual QCoro::Task<void> setFullScreen(bool fullScreen) = 0;

    // The replacement a test set, else the host window's control, else one without a window.
    static WindowControl &instance();
    static void setInstance(WindowControl *control); // null restores the default; not owned
    // Set by the host's window-management registration; null unbinds. Not owned.
    static void setPlatformInstance(WindowControl *control);
};

} // namespace tamsu
