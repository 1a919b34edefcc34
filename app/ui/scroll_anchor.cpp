#include "ui/scroll_anchor.h"

#include <QScrollArea>
#include <QScrollBar>

namespace tamsu {

ScrollAnchor::ScrollAnchor(QScrollArea *area, const QList<QWidget *> &parts)
    : QObject(area)
    , m_area(area)
{
    for (QWidget *part : parts)
        m_parts.append(part);
    QScrollBar *bar = area->verticalScrollBar();
    // The user's own moves come as actions, with the slider already at the new place; a change
    // of range that only clamps the value does not.
    connect(bar, &QAbstractSlider::actionTriggered, this, [this, bar] { note(bar->sliderPosition()); });
    connect(bar, &QAbstractSlider::rangeChanged, this, [this] {
        if (m_holding)
            apply();
    });
}

void ScrollAnchor::restore()
{
    m_holding = true;
    apply();
}

void ScrollAnchor::note(int position)
{
    m_holding = false;
    m_part = nullptr;
    m_offset = position;
    for (const QPointer<QWidget> &part : std::as_const(m_parts)) {
        const int top = topOf(part);
        if (top >= 0 && top <= position && (!m_part || top >= topOf(m_part))) {
            m_part = part;
            m_offset = position - top;
        }
    }
}

void ScrollAnchor::apply()
{
    const int top = m_part ? std::max(0, topOf(m_part)) : 0;
    m_area->verticalScrollBar()->setValue(top + m_offset);
}

int ScrollAnchor::topOf(const QWidget *part) const
{
    QWidget *page = m_area->widget();
    if (!part || !page || !page->isAncestorOf(part))
        return -1;
    return part->mapTo(page, QPoint(0, 0)).y();
}

} // namespace tamsu
