/*
 * Draws the library's line icons as painter paths and packages them as icons and tool buttons.
 * draw() lays out each icon on a 24-unit square; libraryIcon() renders it twice, at pixel ratios 1
 * and 2, scaling the 24 units to the requested size with a round-capped pen, so the icon stays
 * sharp on both kinds of screen. libraryIconButton() puts a 22-size icon in a fixed 44 by 44
 * auto-raised button with hover and pressed backgrounds and a focus ring reached by Tab.
 */
#include "screens/library/library_icons.h"

#include "ui/focus_ring.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QToolButton>

namespace tamsu {

namespace {

// Draws on a 24-unit square, as line icons are designed.
void draw(QPainter &p, LibraryIcon icon)
{
    QPainterPath path;
    switch (icon) {
    case LibraryIcon::back:
        path.moveTo(20, 12);
        path.lineTo(4, 12);
        path.moveTo(10, 5);
        path.lineTo(3.5, 12);
        path.lineTo(10, 19);
        break;
    case LibraryIcon::close:
        path.moveTo(6, 6);
        path.lineTo(18, 18);
        path.moveTo(18, 6);
        path.lineTo(6, 18);
        break;
    case LibraryIcon::refresh:
        // arcMoveTo moves to the arc's start without drawing a line there; the 300-degree sweep
        // leaves a 60-degree gap for the arrow head drawn next.
        path.arcMoveTo(QRectF(4, 4, 16, 16), 60);
        path.arcTo(QRectF(4, 4, 16, 16), 60, 300);
        path.moveTo(16.5, 2.5);
        path.lineTo(16, 5.2);
        path.lineTo(19, 6.5);
        break;
    case LibraryIcon::share:
        path.addEllipse(QPointF(18, 5), 2.6, 2.6);
        path.addEllipse(QPointF(6, 12), 2.6, 2.6);
        path.addEllipse(QPointF(18, 19), 2.6, 2.6);
        path.moveTo(8.3, 10.7);
        path.lineTo(15.7, 6.3);
        path.moveTo(8.3, 13.3);
        path.lineTo(15.7, 17.7);
        break;
    case LibraryIcon::trash:
        path.moveTo(4, 6.5);
        path.lineTo(20, 6.5);
        path.moveTo(9, 6.5);
        path.lineTo(9.5, 3.5);
        path.lineTo(14.5, 3.5);
        path.lineTo(15, 6.5);
        path.moveTo(6, 6.5);
        path.lineTo(7, 20.5);
        path.lineTo(17, 20.5);
        path.lineTo(18, 6.5);
        path.moveTo(10, 10);
        path.lineTo(10, 17);
        path.moveTo(14, 10);
        path.lineTo(14, 17);
        break;
    case LibraryIcon::folder:
        path.moveTo(3, 6);
        path.lineTo(9, 6);
        path.lineTo(11, 8);
        path.lineTo(21, 8);
        path.lineTo(21, 19);
        path.lineTo(3, 19);
        path.closeSubpath();
        break;
    case LibraryIcon::warning:
        path.moveTo(12, 3);
        path.lineTo(22, 20.5);
        path.lineTo(2, 20.5);
        path.closeSubpath();
        path.moveTo(12, 9.5);
        path.lineTo(12, 14.5);
        // A 0.2-unit stroke with round caps shows as a dot.
        path.moveTo(12, 17.4);
        path.lineTo(12, 17.6);
        break;
    case LibraryIcon::image:
    // Both cases share the picture; the broken one adds a crack.
    case LibraryIcon::brokenImage:
        path.addRoundedRect(QRectF(3, 4, 18, 16), 2.5, 2.5);
        path.addEllipse(QPointF(8.5, 9), 1.6, 1.6);
        path.moveTo(3.5, 17.5);
        path.lineTo(9, 12.5);
        path.lineTo(13, 16);
        path.lineTo(16, 13.5);
        path.lineTo(20.5, 17.5);
        if (icon == LibraryIcon::brokenImage) {
            // A crack across the picture.
            path.moveTo(14, 3);
            path.lineTo(11.5, 9);
            path.lineTo(14.5, 12);
            path.lineTo(12, 21);
        }
        break;
    }
    // Stroked with the caller's pen; with no brush, closed shapes stay outlines.
    p.drawPath(path);
}

} // namespace

QIcon libraryIcon(LibraryIcon icon, const QColor &color, int size)
{
    QIcon result;
    for (const qreal ratio : {1.0, 2.0}) {
        // The pixmap is in device pixels: size 22 at ratio 2 gives 44 by 44, and
        // setDevicePixelRatio keeps its logical size at 22.
        QPixmap pixmap(QSize(size, size) * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        // At size 22 the scale is 22 / 24 = 0.917; the pen width is in icon units and scales too,
        // to about 1.74 logical pixels.
        p.scale(size / 24.0, size / 24.0);
        p.setPen(QPen(color, 1.9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        draw(p, icon);
        p.end();
        // The icon then holds both pixmaps and can pick the one that suits the screen's ratio.
        result.addPixmap(pixmap);
    }
    return result;
}

} // namespace tamsu

namespace tamsu {

QToolButton *libraryIconButton(LibraryIcon icon, const QColor &color, const QString &tooltip, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setIcon(libraryIcon(icon, color));
    button->setIconSize(QSize(22, 22));
    button->setFixedSize(44, 44);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setToolTip(tooltip);
    // The accessible name is set only from a non-empty tooltip; callers that pass none set it
    // themselves.
    if (!tooltip.isEmpty())
        button->setAccessibleName(tooltip);
    // The 12-pixel corner radius matches the radius given to the focus ring below.
    button->setStyleSheet(
        QStringLiteral("QToolButton { border: none; border-radius: 12px; background: transparent; }"
                       "QToolButton:hover { background: rgba(128, 128, 128, 40); }"
                       "QToolButton:pressed { background: rgba(128, 128, 128, 70); }"));
    // Tab reaches it; a click leaves the focus where it was.
    FocusRing::attach(button, 12, Qt::TabFocus);
    return button;
}

} // namespace tamsu
