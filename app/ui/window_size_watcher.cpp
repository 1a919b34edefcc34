#include "ui/window_size_watcher.h"

#include <QEvent>

namespace tamsu {

WindowSizeWatcher::WindowSizeWatcher(QWidget *widget)
    : QObject(widget)
    , m_widget(widget)
{
    widget->installEventFilter(this);
    watchWindow();
}

bool WindowSizeWatcher::eventFilter(QObject *watched, QEvent *event)
{
    // An ancestor may move into another window without this widget hearing of it; the layout
    // that places the widget then resizes or shows it.
    if (watched == m_widget && (event->type() == QEvent::ParentChange || event->type() == QEvent::Show ||
                                (event->type() == QEvent::Resize && m_window != m_widget->window()))) {
        const QWidget *before = m_window;
        watchWindow();
        if (m_window != before)
            Q_EMIT changed();
    } else if (watched == m_window && event->type() == QEvent::Resize) {
        Q_EMIT changed();
    }
    return QObject::eventFilter(watched, event);
}

void WindowSizeWatcher::watchWindow()
{
    QWidget *window = m_widget->window();
    if (window == m_window)
        return;
    if (m_window && m_window != m_widget)
        m_window->removeEventFilter(this);
    m_window = window;
    if (window != m_widget)
        window->installEventFilter(this);
}

} // namespace tamsu
