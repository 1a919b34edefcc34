/*
 * Renders an SVG resource into a square pixmap of size × ratio device pixels, optionally recolours
 * every painted pixel with the tint, and keeps each result for the life of the process, keyed by
 * resource, size, tint and ratio.
 */
#include "ui/svg_icon.h"

#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

namespace tamsu {

QPixmap svgIcon(const QString &resource, int size, const QColor &tint, qreal devicePixelRatio)
{
    static QHash<QString, QPixmap> cache;
    const QString key = QStringLiteral("%1|%2|%3|%4")
                            .arg(resource)
                            .arg(size)
                            .arg(tint.isValid() ? tint.rgba() : 0)
                            .arg(devicePixelRatio);
    // A repeated request returns the stored pixmap without drawing again.
    if (const auto found = cache.constFind(key); found != cache.constEnd())
        return *found;
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.fill(Qt::transparent);
    {
        // The painter is scoped so that it has ended before the pixmap is copied into the cache.
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        QSvgRenderer(resource).render(&painter);
        if (tint.isValid()) {
            // SourceIn keeps the alpha the SVG painted and replaces its colour, so transparent
            // areas stay transparent.
            painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            painter.fillRect(pixmap.rect(), tint);
        }
    }
    // Size 24 at ratio 2 gives 48×48 device pixels laid out as 24×24 logical ones.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    cache.insert(key, pixmap);
    return pixmap;
}

} // namespace tamsu
