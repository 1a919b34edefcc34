/*
 * Builds the palette's two shadow lists, each one shadow with no horizontal offset and zero
 * spread.
 */
#include "ui/app_colors.h"

namespace tamsu {

QList<BoxShadow> AppColors::cardShadow(qreal blur, qreal y)
{
    QColor color = ink;
    color.setAlphaF(0.05f);
    return {BoxShadow{color, QPointF(0, y), blur, 0}};
}

QList<BoxShadow> AppColors::accentShadow(qreal blur, qreal y)
{
    return {BoxShadow{QColor::fromRgba(0x59FFC107), QPointF(0, y), blur, 0}};
}

} // namespace tamsu
