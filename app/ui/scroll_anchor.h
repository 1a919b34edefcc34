#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

class QScrollArea;

namespace tamsu {

// Keeps the place the user scrolled to while a scrolled page is arranged anew (a window crossing
// into another layout puts the same parts in other places): it notes, at each scroll of the user's
// (wheel, keys, scroll bar), which of the page's parts is at the top of the view and how far into
// it, and after a new arrangement scrolls there again, and keeps it there as the new page settles.
class ScrollAnchor : public QObject {
    Q_OBJECT
public:
    // The parts in page order, each inside the area's page.
    ScrollAnchor(QScrollArea *area, const QList<QWidget *> &parts);

    // After a new arrangement: scrolls to the noted place, and keeps doing so while the page's
    // height changes until the user scrolls again.
    void restore();

private:
    void note(int position);
    void apply();
    int topOf(const QWidget *part) const;

    QScrollArea *m_area;
    QList<QPointer<QWidget>> m_parts;
    // The part at the top of the view and how far the view's top lies inside it; none: the page's
    // top.
    QPointer<QWidget> m_part;
    int m_offset = 0;
    bool m_holding = false;
};

} // namespace tamsu
