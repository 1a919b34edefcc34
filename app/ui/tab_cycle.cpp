#include "ui/tab_cycle.h"

#include <QApplication>
#include <QWidget>

namespace tamsu {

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
        if (root->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !w->focusProxy() &&
            w->isVisible() && w->isEnabled()) {
            w->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return false;
}

} // namespace tamsu
