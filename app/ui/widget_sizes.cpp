/*
 * Computes a widget's preferred size as a layout would, and its height for a width kept within its
 * minimum and maximum heights.
 */
#include "ui/widget_sizes.h"

#include <QLayoutItem>
#include <QWidget>

#include <algorithm>

namespace tamsu {

QSize preferredSize(const QWidget *widget)
{
    return QWidgetItem(const_cast<QWidget *>(widget)).sizeHint();
}

int preferredHeight(const QWidget *widget, int width)
{
    if (!widget->hasHeightForWidth()) {
        return preferredSize(widget).height();
    }
    return std::clamp(widget->heightForWidth(width), widget->minimumHeight(), widget->maximumHeight());
}

} // namespace tamsu
