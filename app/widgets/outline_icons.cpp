/*
 * Draws each outline icon as one QPainterPath on a 24-unit grid, stroked with a round-capped pen
 * and scaled to the target box. outlineIconPixmap renders the same drawing into a transparent
 * pixmap sized for a device pixel ratio. The painter state is saved and restored around the
 * drawing, so the caller's pen, brush and transform are left as they were.
 */
#include "widgets/outline_icons.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tamsu {

namespace {

// Each quadTo uses the centre as its control point, pulling every side inwards; going top, right,
// bottom, left and back to top closes the four-armed shape.
void star(QPainterPath &path, QPointF centre, qreal radius)
{
    // A four-pointed sparkle.
    path.moveTo(centre.x(), centre.y() - radius);
    path.quadTo(centre, QPointF(centre.x() + radius, centre.y()));
    path.quadTo(centre, QPointF(centre.x(), centre.y() + radius));
    path.quadTo(centre, QPointF(centre.x() - radius, centre.y()));
    path.quadTo(centre, QPointF(centre.x(), centre.y() - radius));
}

} // namespace

void paintOutlineIcon(QPainter &painter, OutlineIcon icon, const QRectF &box, const QColor &color)
{
    // Saving first confines the translate and scale below to this icon.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.topLeft());
    // Maps the 24-unit grid onto the box: a 20-pixel box scales by 20/24, so the 1.9 pen becomes
    // about 1.58 pixels; a box that is not square stretches the icon.
    painter.scale(box.width() / 24.0, box.height() / 24.0);
    // Round caps let the very short segments used for dots show as round points.
    QPen pen(color, 1.9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    // No brush keeps closed subpaths such as circles and rounded rectangles hollow.
    painter.setBrush(Qt::NoBrush);
    QPainterPath path;
    switch (icon) {
    case OutlineIcon::back:
        path.moveTo(20, 12);
        path.lineTo(4.5, 12);
        path.moveTo(11, 5.5);
        path.lineTo(4.5, 12);
        path.lineTo(11, 18.5);
        break;
    case OutlineIcon::bell:
        path.moveTo(6, 17);
        path.lineTo(6, 11);
        path.cubicTo(6, 7, 8.5, 4.5, 12, 4.5);
        path.cubicTo(15.5, 4.5, 18, 7, 18, 11);
        path.lineTo(18, 17);
        path.moveTo(4, 17.5);
        path.lineTo(20, 17.5);
        path.moveTo(10, 20.5);
        path.lineTo(14, 20.5);
        break;
    case OutlineIcon::person:
        path.addEllipse(QPointF(12, 8), 3.8, 3.8);
        path.moveTo(4.5, 20);
        path.cubicTo(5, 15.5, 8, 14, 12, 14);
        path.cubicTo(16, 14, 19, 15.5, 19.5, 20);
        break;
    case OutlineIcon::document:
        path.moveTo(14, 3);
        path.lineTo(6, 3);
        path.lineTo(6, 21);
        path.lineTo(18, 21);
        path.lineTo(18, 7);
        // Closing returns from (18, 7) straight to the start at (14, 3), which cuts the folded
        // corner diagonally.
        path.closeSubpath();
        path.moveTo(14, 3);
        path.lineTo(14, 7);
        path.lineTo(18, 7);
        path.moveTo(9, 12);
        path.lineTo(15, 12);
        path.moveTo(9, 16);
        path.lineTo(15, 16);
        break;
    case OutlineIcon::privacy:
        path.moveTo(12, 3);
        path.lineTo(19, 6);
        path.lineTo(19, 11);
        path.cubicTo(19, 16, 16, 19.5, 12, 21);
        path.cubicTo(8, 19.5, 5, 16, 5, 11);
        path.lineTo(5, 6);
        path.closeSubpath();
        path.moveTo(9, 12);
        path.lineTo(11.2, 14.2);
        path.lineTo(15.5, 9.8);
        break;
    case OutlineIcon::bin:
        path.moveTo(4, 6.5);
        path.lineTo(20, 6.5);
        path.moveTo(9, 6.5);
        path.lineTo(9.5, 3.8);
        path.lineTo(14.5, 3.8);
        path.lineTo(15, 6.5);
        path.moveTo(6, 6.5);
        path.lineTo(7, 20.5);
        path.lineTo(17, 20.5);
        path.lineTo(18, 6.5);
        path.moveTo(10, 10.5);
        path.lineTo(10, 16.5);
        path.moveTo(14, 10.5);
        path.lineTo(14, 16.5);
        break;
    case OutlineIcon::logout:
        path.moveTo(10, 4);
        path.lineTo(5, 4);
        path.lineTo(5, 20);
        path.lineTo(10, 20);
        path.moveTo(10, 12);
        path.lineTo(20, 12);
        path.moveTo(16.5, 8);
        path.lineTo(20, 12);
        path.lineTo(16.5, 16);
        break;
    case OutlineIcon::chevronRight:
        path.moveTo(9.5, 6);
        path.lineTo(15.5, 12);
        path.lineTo(9.5, 18);
        break;
    case OutlineIcon::camera:
        path.addRoundedRect(QRectF(3, 7, 18, 13), 2.5, 2.5);
        path.moveTo(8, 7);
        path.lineTo(9.5, 4.5);
        path.lineTo(14.5, 4.5);
        path.lineTo(16, 7);
        path.addEllipse(QPointF(12, 13.5), 3.6, 3.6);
        break;
    case OutlineIcon::photoLibrary:
        path.addRoundedRect(QRectF(7, 3, 14, 14), 2, 2);
        path.moveTo(3.5, 7);
        path.lineTo(3.5, 20.5);
        path.lineTo(17, 20.5);
        path.moveTo(9, 14.5);
        path.lineTo(12.5, 10.5);
        path.lineTo(15, 13);
        path.lineTo(16.5, 11.5);
        path.lineTo(19, 14.5);
        break;
    case OutlineIcon::mail:
        path.addRoundedRect(QRectF(3, 5.5, 18, 13), 2, 2);
        path.moveTo(3.5, 7);
        path.lineTo(12, 13);
        path.lineTo(20.5, 7);
        break;
    case OutlineIcon::phone:
        path.addRoundedRect(QRectF(6.5, 2.5, 11, 19), 2.5, 2.5);
        path.moveTo(10.5, 18.5);
        path.lineTo(13.5, 18.5);
        break;
    case OutlineIcon::lock:
        path.addRoundedRect(QRectF(5, 10.5, 14, 10), 2, 2);
        path.moveTo(8, 10.5);
        path.lineTo(8, 7.5);
        path.cubicTo(8, 5, 9.8, 3.5, 12, 3.5);
        path.cubicTo(14.2, 3.5, 16, 5, 16, 7.5);
        path.lineTo(16, 10.5);
        break;
    case OutlineIcon::info:
    // Both icons share the 9-unit circle; only the bar and the dot differ, with their vertical
    // order swapped.
    case OutlineIcon::errorCircle:
        path.addEllipse(QPointF(12, 12), 9, 9);
        if (icon == OutlineIcon::info) {
            path.moveTo(12, 11);
            path.lineTo(12, 16.5);
            // A 0.1-unit segment with round caps draws as a dot.
            path.moveTo(12, 7.6);
            path.lineTo(12, 7.7);
        } else {
            path.moveTo(12, 7);
            path.lineTo(12, 13);
            path.moveTo(12, 16.4);
            path.lineTo(12, 16.5);
        }
        break;
    case OutlineIcon::warning:
        path.moveTo(12, 3.5);
        path.lineTo(21.5, 20);
        path.lineTo(2.5, 20);
        path.closeSubpath();
        path.moveTo(12, 9.5);
        path.lineTo(12, 14);
        path.moveTo(12, 17);
        path.lineTo(12, 17.1);
        break;
    case OutlineIcon::sparkles:
        star(path, QPointF(10, 13), 7);
        star(path, QPointF(18, 5.5), 3);
        break;
    case OutlineIcon::premium:
        path.addEllipse(QPointF(12, 9.5), 6, 6);
        path.addEllipse(QPointF(12, 9.5), 2.5, 2.5);
        path.moveTo(8.5, 14.5);
        path.lineTo(7.5, 21.5);
        path.lineTo(12, 19.5);
        path.lineTo(16.5, 21.5);
        path.lineTo(15.5, 14.5);
        break;
    case OutlineIcon::campaign:
        path.moveTo(4, 9.5);
        path.lineTo(9, 9.5);
        path.lineTo(16, 5);
        path.lineTo(16, 19);
        path.lineTo(9, 14.5);
        path.lineTo(4, 14.5);
        path.closeSubpath();
        path.moveTo(7, 14.5);
        path.lineTo(8.5, 20);
        path.moveTo(19, 10);
        path.lineTo(19, 14);
        break;
    case OutlineIcon::cross:
        path.moveTo(6.5, 6.5);
        path.lineTo(17.5, 17.5);
        path.moveTo(17.5, 6.5);
        path.lineTo(6.5, 17.5);
        break;
    case OutlineIcon::check:
        path.moveTo(5, 12.5);
        path.lineTo(10, 17.5);
        path.lineTo(19.5, 7);
        break;
    case OutlineIcon::text:
        path.moveTo(5, 6);
        path.lineTo(19, 6);
        path.moveTo(12, 6);
        path.lineTo(12, 19);
        path.moveTo(9, 19);
        path.lineTo(15, 19);
        break;
    case OutlineIcon::refresh:
        // The path starts at 60 degrees on the circle, so the 300-degree arc leaves a 60-degree
        // gap at the upper right where the arrowhead is drawn.
        path.arcMoveTo(QRectF(4.5, 4.5, 15, 15), 60);
        path.arcTo(QRectF(4.5, 4.5, 15, 15), 60, 300);
        path.moveTo(15.8, 2.8);
        path.lineTo(15.8, 6.6);
        path.lineTo(19.5, 6.6);
        break;
    }
    painter.drawPath(path);
    painter.restore();
}

QPixmap outlineIconPixmap(OutlineIcon icon, const QColor &color, int size, qreal devicePixelRatio)
{
    // The pixmap holds size × ratio device pixels while reporting the logical size, so a 24-pixel
    // icon at ratio 2 is drawn into 48×48 pixels with the same logical coordinates.
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // A new QPixmap has undefined contents, so it is cleared to transparent before drawing.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintOutlineIcon(painter, icon, QRectF(0, 0, size, size), color);
    return pixmap;
}

} // namespace tamsu
