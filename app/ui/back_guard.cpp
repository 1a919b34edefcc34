/*
 * Stores the page's canPop and onRefused callbacks on a QObject parented to the owner widget, so
 * the guard is deleted along with that widget.
 */
#include "ui/back_guard.h"

#include <QWidget>

namespace tamsu {

BackGuard::BackGuard(QWidget *owner, std::function<bool()> canPop, std::function<void()> onRefused)
    : QObject(owner)
    , m_canPop(std::move(canPop))
    , m_onRefused(std::move(onRefused))
{
}

void BackGuard::refused() const
{
    if (m_onRefused) {
        m_onRefused();
    }
}

} // namespace tamsu
