#pragma once

#include <QImage>
#include <QSize>
#include <QString>

namespace tamsu {

// Image decoding for thumbnails, cards and the preview: each reads the file at the size it will
// be shown at (JPEG decodes scaled down natively), never a 12-megapixel bitmap for a small tile.
// All are safe on a worker thread; a file that cannot be decoded gives a null image.

// The image scaled to cover the size and cropped to it, centred.
QImage decodeImageToFill(const QString &path, const QSize &size);

// The image scaled to fit inside the bounds, keeping its aspect ratio; never enlarged.
QImage decodeImageToFit(const QString &path, const QSize &bounds);

// The image with its corners cut round (transparent outside), for drawing without a clip.
QImage roundedCorners(const QImage &image, qreal radius);

// The image's size as its header states it, or an invalid size.
QSize imageFileSize(const QString &path);

// This platform has a decoder for HEIC images.
bool canDecodeHeic();

} // namespace tamsu
