/*
 * Wraps one child and, when Responsive reports a tablet, places it inside the padding at most
 * maxWidth wide, centred horizontally and aligned to the top; otherwise the child fills the whole
 * widget. childRect holds that rule, and the size hints and heightForWidth apply the same cap and
 * padding. Because the tablet check depends on the window, the widget filters its top-level
 * window's resize events, moving that filter whenever it is reparented or shown, and lays the
 * child out again on each.
 */
#include "ui/centered_max_width.h"

#include <QEvent>

#include <algorithm>

#include "ui/responsive.h"

namespace tamsu {

CenteredMaxWidth::CenteredMaxWidth(QWidget *child, int maxWidth, const QMargins &padding, QWidget *parent)
    : QWidget(parent)
    , m_child(child)
    , m_maxWidth(maxWidth)
    , m_padding(padding)
{
    // Takes the child's size policy so layouts treat the wrapper as they would the child.
    child->setParent(this);
    QSizePolicy policy = child->sizePolicy();
    setSizePolicy(policy);
    watchWindow();
}

bool CenteredMaxWidth::tablet() const
{
    return Responsive::isTablet(this);
}

QRect CenteredMaxWidth::childRect(const QSize &size) const
{
    if (!m_child) {
        return {};
    }
    if (!tablet()) {
        return QRect(QPoint(0, 0), size);
    }
    const int horizontal = m_padding.left() + m_padding.right();
    const int vertical = m_padding.top() + m_padding.bottom();
    // The width is the room inside the padding, capped and never negative: a 1000-wide box with 16
    // + 16 padding and a cap of 600 gives width 600, slot 632 and x = 184 + 16 = 200.
    const int width = std::max(0, std::min(size.width() - horizontal, m_maxWidth));
    const int slot = width + horizontal;
    const int x = (size.width() - slot) / 2 + m_padding.left();
    const int room = std::max(0, size.height() - vertical);
    // Aligned to the top: a child that does not grow vertically keeps its own height.
    int height = room;
    // Only a child that can neither expand nor grow vertically gets less than the room: its height
    // for the width (or its hint height), capped by the room.
    if (!(m_child->sizePolicy().verticalPolicy() & QSizePolicy::ExpandFlag) &&
        !(m_child->sizePolicy().verticalPolicy() & QSizePolicy::GrowFlag)) {
        const int wanted =
            m_child->hasHeightForWidth() ? m_child->heightForWidth(width) : m_child->sizeHint().height();
        height = std::min(room, wanted);
    }
    return QRect(x, m_padding.top(), width, height);
}

QSize CenteredMaxWidth::sizeHint() const
{
    if (!m_child) {
        return {};
    }
    const QSize hint = m_child->sizeHint();
    if (!tablet()) {
        return hint;
    }
    return QSize(std::min(hint.width(), m_maxWidth), hint.height()).grownBy(m_padding);
}

QSize CenteredMaxWidth::minimumSizeHint() const
{
    if (!m_child) {
        return {};
    }
    const QSize hint = m_child->minimumSizeHint();
    return tablet() ? hint.grownBy(m_padding) : hint;
}

bool CenteredMaxWidth::hasHeightForWidth() const
{
    return m_child && m_child->hasHeightForWidth();
}

int CenteredMaxWidth::heightForWidth(int width) const
{
    if (!m_child) {
        // -1 is Qt's value for no preferred height.
        return -1;
    }
    if (!tablet()) {
        return m_child->heightForWidth(width);
    }
    const int horizontal = m_padding.left() + m_padding.right();
    const int inner = std::max(0, std::min(width - horizontal, m_maxWidth));
    return m_child->heightForWidth(inner) + m_padding.top() + m_padding.bottom();
}

bool CenteredMaxWidth::event(QEvent *event)
{
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) {
        // The window can change when the widget is reparented or first shown.
        watchWindow();
    }
    return QWidget::event(event);
}

bool CenteredMaxWidth::eventFilter(QObject *watched, QEvent *event)
{
    // The layout depends on the window's size, which may change while this widget's own size
    // does not (inside a scroll area, for example).
    if (watched == m_watchedWindow && event->type() == QEvent::Resize) {
        relayout();
        // updateGeometry lets the parent layout pick up the changed hints as well.
        updateGeometry();
    }
    return QWidget::eventFilter(watched, event);
}

void CenteredMaxWidth::resizeEvent(QResizeEvent *)
{
    relayout();
}

void CenteredMaxWidth::watchWindow()
{
    QWidget *w = window();
    if (w == m_watchedWindow) {
        return;
    }
    if (m_watchedWindow) {
        m_watchedWindow->removeEventFilter(this);
    }
    m_watchedWindow = w;
    // A top-level wrapper is its own window and already relays out in its resizeEvent, so it
    // installs no filter on itself.
    if (w != this) {
        w->installEventFilter(this);
    }
}

void CenteredMaxWidth::relayout()
{
    if (m_child) {
        m_child->setGeometry(childRect(size()));
    }
}

} // namespace tamsu
