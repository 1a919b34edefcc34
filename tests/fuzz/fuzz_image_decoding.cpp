// Image decoding for thumbnails, cards and the preview, on files from outside (downloads, files
// the user puts into the Tamsu folder): any bytes, under any of the library's endings, decode to
// nothing or to an image of exactly the asked size (cropped fill) or within the bounds (fit).
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <array>

#include "fuzz_support.h"
#include "utils/image_decoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    tamsu::fuzz::ensureApplication();
    static QTemporaryDir dir;
    static const std::array<const char *, 4> endings{".jpg", ".png", ".webp", ".heic"};
    const QByteArray input = tamsu::fuzz::bytes(data, size);
    // The ending only hints the format; the content decides.
    const QString path =
        dir.filePath(QStringLiteral("input") + QLatin1String(endings[size % endings.size()]));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(input) != input.size()) {
        return 0;
    }
    file.close();

    const QSize tile(37, 23);
    const QImage filled = tamsu::decodeImageToFill(path, tile);
    tamsu::fuzz::require(filled.isNull() || filled.size() == tile, "a filled image has the asked size");
    const QImage fitted = tamsu::decodeImageToFit(path, tile);
    tamsu::fuzz::require(fitted.isNull() ||
                             (fitted.width() <= tile.width() && fitted.height() <= tile.height()),
                         "a fitted image stays within its bounds");
    if (!filled.isNull()) {
        const QImage rounded = tamsu::roundedCorners(filled, 5);
        tamsu::fuzz::require(rounded.size() == filled.size(), "rounding keeps the size");
    }
    return 0;
}
