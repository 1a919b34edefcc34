/*
 * Carries out WindowControl on one QWidget held by QPointer, so each operation checks the pointer
 * and does nothing once the widget is deleted. waitUntilReadyToShow applies the options, then
 * starts the callback without awaiting it. The other operations map straight onto QWidget calls
 * and complete at once.
 */
#include "platform/desktop_window_control.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace tamsu {

namespace {

// Falls back to the primary screen when the pointer is over no screen.
QScreen *screenUnderPointer()
{
    if (QScreen *screen = QGuiApplication::screenAt(QCursor::pos()))
        return screen;
    return QGuiApplication::primaryScreen();
}

} // namespace

DesktopWindowControl::DesktopWindowControl(QWidget *window)
    : m_window(window)
{
}

QCoro::Task<void> DesktopWindowControl::ensureInitialized()
{
    // The window exists before the application's entry runs; nothing to wait for.
    co_return;
}

QCoro::Task<void> DesktopWindowControl::waitUntilReadyToShow(WindowOptions options,
                                                             std::function<QCoro::Task<void>()> whenReady)
{
    apply(options);
    // Not awaited: showing the window proceeds beside the caller.
    if (whenReady)
        whenReady();
    co_return;
}

void DesktopWindowControl::apply(const WindowOptions &options)
{
    if (!m_window)
        return;
    // Resizing comes before centring because the centring uses the widget's current size.
    if (options.size.isValid())
        m_window->resize(options.size);
    if (options.center) {
        if (QScreen *screen = screenUnderPointer()) {
            // Centres the client size on the screen's available area, which leaves out panels and
            // taskbars.
            QRect frame(QPoint(), m_window->size());
            frame.moveCenter(screen->availableGeometry().center());
            m_window->move(frame.topLeft());
        }
    }
    if (options.minimumSize.isValid())
        m_window->setMinimumSize(options.minimumSize);
    if (options.backgroundColor.isValid()) {
        QPalette palette = m_window->palette();
        palette.setColor(QPalette::Window, options.backgroundColor);
        m_window->setPalette(palette);
        m_window->setAutoFillBackground(true);
    }
    // A null title leaves the title alone; an empty but non-null one clears it.
    if (!options.title.isNull())
        m_window->setWindowTitle(options.title);
}

QCoro::Task<void> DesktopWindowControl::show()
{
    if (m_window)
        m_window->show();
    co_return;
}

QCoro::Task<void> DesktopWindowControl::maximize()
{
    if (m_window)
        m_window->setWindowState(m_window->windowState() | Qt::WindowMaximized);
    co_return;
}

QCoro::Task<void> DesktopWindowControl::focus()
{
    if (m_window) {
        m_window->raise();
        m_window->activateWindow();
    }
    co_return;
}

QCoro::Task<bool> DesktopWindowControl::isFullScreen()
{
    co_return m_window && m_window->isFullScreen();
}

QCoro::Task<void> DesktopWindowControl::setFullScreen(bool fullScreen)
{
    if (m_window) {
        const Qt::WindowStates state = m_window->windowState();
        // Flips only the full-screen bit, so a maximized or minimized flag in the state survives.
        m_window->setWindowState(fullScreen ? state | Qt::WindowFullScreen : state & ~Qt::WindowFullScreen);
    }
    co_return;
}

} // namespace tamsu
