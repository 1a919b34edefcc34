#include "utils/image_decoding.h"

#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tamsu {

namespace {

// Decodes what the reader can; a size the header does not state is measured by decoding once.
QImage readScaled(QImageReader &reader, const QSize &scaled, const QRect &clip)
{
    if (scaled.isValid()) {
        reader.setScaledSize(scaled);
    }
    if (clip.isValid()) {
        reader.setScaledClipRect(clip);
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
    if (!full.isValid() || full.isEmpty()) {
        const QImage whole = reader.read();
        if (whole.isNull()) {
            return {};
        }
        const QImage covered = whole.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        return covered.copy(QRect(
            QPoint((covered.width() - size.width()) / 2, (covered.height() - size.height()) / 2), size));
    }
    const qreal scale = std::max(qreal(size.width()) / full.width(), qreal(size.height()) / full.height());
    const QSize scaled(std::max(size.width(), int(std::ceil(full.width() * scale))),
                       std::max(size.height(), int(std::ceil(full.height() * scale))));
    const QRect clip(QPoint((scaled.width() - size.width()) / 2, (scaled.height() - size.height()) / 2),
                     size);
    return readScaled(reader, scaled, clip);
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
    return readScaled(reader, full.scaled(bounds, Qt::KeepAspectRatio), {});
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
