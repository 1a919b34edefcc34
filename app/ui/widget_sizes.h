#pragma once

#include <QSize>

class QWidget;

namespace tamsu {

// A widget's preferred size, and its preferred height for a width, within its minimum and
// maximum sizes (a fixed-size widget without a layout has no size hint of its own).
QSize preferredSize(const QWidget *widget);
int preferredHeight(const QWidget *widget, int width);

} // namespace tamsu
