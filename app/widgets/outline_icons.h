#pragma once

#include <QColor>
#include <QPixmap>
#include <QRectF>

class QPainter;

namespace tamsu {

// Small outlined icons of the account and content screens, drawn with the painter so that they
// take any colour and stay sharp at any scale.
enum class OutlineIcon {
    back,
    bell,
    person,
    document,
    privacy,
    bin,
    logout,
    chevronRight,
    camera,
    photoLibrary,
    mail,
    phone,
    lock,
    info,
    warning,
    sparkles,
    premium,
    campaign,
    cross,
    check,
    text,
    errorCircle,
    refresh,
};

// Paints the icon into the box (drawn on a 24-unit grid scaled to the box).
void paintOutlineIcon(QPainter &painter, OutlineIcon icon, const QRectF &box, const QColor &color);
// The icon as a pixmap of the given size in logical pixels, for the screen's pixel ratio.
QPixmap outlineIconPixmap(OutlineIcon icon, const QColor &color, int size, qreal devicePixelRatio = 1.0);

} // namespace tamsu
