#pragma once

#include <QImage>
#include <QSize>

#include <QCoro/QCoroTask>

namespace tamsu {

struct GalleryEntry;

// Renders one gallery entry: a window of the given size with a page stack, the entry built into
// it, its animations let run to their end, then the window's picture.
QCoro::Task<QImage> renderGalleryEntry(const GalleryEntry &entry, QSize size);

// Parses "1440x900".
QSize parseGallerySize(const QString &text);

} // namespace tamsu
