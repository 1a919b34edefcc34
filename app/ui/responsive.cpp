/*
 * Answers the phone-or-tablet layout tests from the size of the window that holds a widget; the
 * widget forms go through the size forms.
 */
#include "ui/responsive.h"

#include <QWidget>

#include <algorithm>

namespace tamsu {

bool Responsive::isTablet(const QWidget *context)
{
    return isTablet(windowSize(context));
}

bool Responsive::extendedSideNav(const QWidget *context)
{
    return extendedSideNav(windowSize(context));
}

bool Responsive::isTablet(const QSize &windowSize)
{
    return std::min(windowSize.width(), windowSize.height()) >= tabletShortestSide;
}

bool Responsive::extendedSideNav(const QSize &windowSize)
{
    return windowSize.width() >= extendedSideNavWidth;
}

QSize Responsive::windowSize(const QWidget *context)
{
    // A null context gives an invalid size of -1 by -1, so both tests answer false.
    return context ? context->window()->size() : QSize();
}

} // namespace tamsu
