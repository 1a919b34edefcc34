#include "utils/image_decoding.h"

#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tamsu {

namespace {

// The size at which to decode a file of this size that is to be shown at least at `wanted`. JPEG
// decodes scaled by 1/2, 1/4 or 1/8 in its inverse transform at a fraction of the full cost, and
// far faster than at the in-between fractions, so the largest such step that still covers the
// wanted size is decoded and the rest scaled smoothly here.
QSize decodeSize(QImageReader &reader, const QSize &full, const QSize &wanted)
{
    if (reader.format() != "jpeg") {
        return full;
    }
    int denominator = 1;
    while (denominator < 8 && full.width() / (denominator * 2) >= wanted.width() &&
           full.height() / (denominator * 2) >= wanted.height()) {
        denominator *= 2;
    }
    return QSize(full.width() / denominator, full.height() / denominator);
}

// Decodes the file at the size given by decodeSize(); a null image when it cannot be decoded.
QImage readReduced(QImageReader &reader, const QSize &full, const QSize &wanted)
{
    const QSize reduced = decodeSize(reader, full, wanted);
    if (reduced != full) {
        reader.setScaledSize(reduced);
    }
    return reader.read();
}

} // namespace

QImage decodeImageToFill(const QString &path, const QSize &size)
{
    if (size.isEmpty()) {
        return {};
    }
    QImageReader reader(path);
    const QSize full = reader.size();
    QImage image;
    QSize covering;
    if (!full.isValid() || full.isEmpty()) {
        image = reader.read();
        covering = image.size().scaled(size, Qt::KeepAspectRatioByExpanding);
    } else {
        covering = full.scaled(size, Qt::KeepAspectRatioByExpanding);
        image = readReduced(reader, full, covering);
    }
    if (image.isNull()) {
        return {};
    }
    if (image.size() != covering) {
        image = image.scaled(covering, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return image.copy(
        QRect(QPoint((covering.width() - size.width()) / 2, (covering.height() - size.height()) / 2), size));
}

QImage decodeImageToFit(const QString &path, const QSize &bounds)
{
    if (bounds.isEmpty()) {
        return {};
    }
    QImageReader reader(path);
    const QSize full = reader.size();
    if (!full.isValid() || full.isEmpty()) {
        const QImage whole = reader.read();
        if (whole.isNull() || (whole.width() <= bounds.width() && whole.height() <= bounds.height())) {
            return whole;
        }
        return whole.scaled(bounds, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    if (full.width() <= bounds.width() && full.height() <= bounds.height()) {
        return reader.read();
    }
    const QSize fitted = full.scaled(bounds, Qt::KeepAspectRatio);
    const QImage image = readReduced(reader, full, fitted);
    if (image.isNull() || image.size() == fitted) {
        return image;
    }
    return image.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage roundedCorners(const QImage &image, qreal radius)
{
    QImage rounded(image.size(), QImage::Format_ARGB32_Premultiplied);
    rounded.fill(Qt::transparent);
    QPainter p(&rounded);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(image);
    p.drawRoundedRect(QRectF(rounded.rect()), radius, radius);
    p.end();
    return rounded;
}

QSize imageFileSize(const QString &path)
{
    return QImageReader(path).size();
}

bool canDecodeHeic()
{
    const QList<QByteArray> formats = QImageReader::supportedImageFormats();
    return formats.contains("heic") || formats.contains("heif");
}

} // namespace tamsu
