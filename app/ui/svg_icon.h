#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>

namespace tamsu {

// An icon or image from the application's SVG resources, drawn at a logical size for a device
// pixel ratio; with a tint every painted pixel takes that colour (line and filled icons), without
// one the picture keeps its own colours. Drawn pictures are cached.
QPixmap svgIcon(const QString &resource, int size, const QColor &tint = QColor(), qreal devicePixelRatio = 2);

} // namespace tamsu
