/*
 * A tooltip object, a child of its widget, that follows the widget's events through an event
 * filter: Enter records the pointer and starts the delay timer or shows at once for a zero delay,
 * MouseMove keeps the pointer current, and Leave, a press or hiding hides it. The widget's Qt
 * tooltip is cleared and its ToolTip events swallowed, so only this delay applies. m_shown records
 * that this object put its text up.
 */
#include "ui/tooltip.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QToolTip>

namespace tamsu {

Tooltip *Tooltip::install(QWidget *widget, const QString &text, std::chrono::milliseconds delay)
{
    // An earlier tooltip of the widget is deleted first; deleting null does nothing when there was
    // none.
    delete of(widget);
    return new Tooltip(widget, text, delay);
}

Tooltip *Tooltip::of(const QWidget *widget)
{
    // Only direct children are searched, so a child widget's tooltip is not taken for this one's.
    return widget ? widget->findChild<Tooltip *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

Tooltip::Tooltip(QWidget *widget, const QString &text, std::chrono::milliseconds delay)
    : QObject(widget)
    , m_widget(widget)
    , m_text(text)
    , m_delay(delay)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &Tooltip::showNow);
    widget->installEventFilter(this);
    // Qt's own tooltip would show after its fixed delay; this one replaces it.
    widget->setToolTip(QString());
}

void Tooltip::setText(const QString &text)
{
    m_text = text;
    // While shown, the new text replaces the old at once, at the last pointer position.
    if (m_shown) {
        showNow();
    }
}

bool Tooltip::isShowing() const
{
    // The tooltip window is shared by the whole application; matching the text checks it still
    // shows this one.
    return m_shown && QToolTip::isVisible() && QToolTip::text() == m_text;
}

void Tooltip::showNow()
{
    // Empty text or a hidden widget shows nothing and leaves m_shown as it was.
    if (m_text.isEmpty() || !m_widget->isVisible()) {
        return;
    }
    m_shown = true;
    QToolTip::showText(m_pointer, m_text, m_widget);
}

void Tooltip::hideNow()
{
    m_timer.stop();
    if (isShowing()) {
        QToolTip::hideText();
    }
    m_shown = false;
}

bool Tooltip::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_widget) {
        return false;
    }
    switch (event->type()) {
    case QEvent::Enter:
        // Kept in global coordinates, as showText takes a global point.
        m_pointer = static_cast<QEnterEvent *>(event)->globalPosition().toPoint();
        if (m_delay.count() <= 0) {
            showNow();
        } else {
            m_timer.start(m_delay);
        }
        break;
    case QEvent::MouseMove:
        m_pointer = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
        break;
    case QEvent::Leave:
    case QEvent::MouseButtonPress:
    case QEvent::Hide:
        hideNow();
        break;
    case QEvent::ToolTip:
        // Swallowed: the delay is ours to keep.
        return true;
    default:
        break;
    }
    return false;
}

} // namespace tamsu
