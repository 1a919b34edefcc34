#include "ui/tab_cycle.h"

#include <QApplication>
#include <QWidget>

namespace tamsu {

namespace {

bool takesTab(const QWidget *w)
{
    return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !w->focusProxy();
}

// The widgets inside `root` that Tab can reach, shown or not, in the order of the focus chain.
QList<QWidget *> tabStops(QWidget *root)
{
    QList<QWidget *> stops;
    QWidget *w = root->nextInFocusChain();
    for (int guard = 0; w && w != root && guard < 100000; ++guard, w = w->nextInFocusChain()) {
        if (root->isAncestorOf(w) && takesTab(w))
            stops << w;
    }
    return stops;
}

} // namespace

bool focusNextWithin(QWidget *root, bool forward)
{
    QWidget *focus = QApplication::focusWidget();
    QWidget *start = focus && root->isAncestorOf(focus) ? focus : root;
    QWidget *w = start;
    // The chain runs through the whole window and comes round; the guard stops a broken one.
    for (int guard = 0; guard < 100000; ++guard) {
        w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == start)
            return false;
        if (root->isAncestorOf(w) && takesTab(w) && w->isVisible() && w->isEnabled()) {
            w->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return false;
}

void tabOrderBefore(QWidget *first, QWidget *second)
{
    const QList<QWidget *> stops = tabStops(first) + tabStops(second);
    for (qsizetype i = 1; i < stops.size(); ++i)
        QWidget::setTabOrder(stops.at(i - 1), stops.at(i));
}

} // namespace tamsu
