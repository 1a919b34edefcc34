#pragma once

#include <QSize>

class QWidget;

namespace tamsu {

// The two layout tests that decide between the phone and the tablet layouts, on the window's
// logical size. Never instantiated.
struct Responsive {
    Responsive() = delete;

    static constexpr int tabletShortestSide = 600;
    static constexpr int extendedSideNavWidth = 1200;

    // The shorter side of the window that holds the widget is at least 600.
    static bool isTablet(const QWidget *context);
    // The window that holds the widget is at least 1200 wide.
    static bool extendedSideNav(const QWidget *context);

    static bool isTablet(const QSize &windowSize);
    static bool extendedSideNav(const QSize &windowSize);
    // The logical size of the window that holds the widget.
    static QSize windowSize(const QWidget *context);
};

} // namespace tamsu
