/*
 * Test helpers that put files on disk: a solid-colour image, raw bytes, or a changed modification
 * time. Each answers an empty path or false when it fails.
 */
#include "support/image_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>

namespace tamsu::test {

QString writeImageFile(const QString &folder, const QString &name, QSize size, const QColor &color)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    const QString path = QDir(folder).filePath(name);
    QByteArray format = QFileInfo(name).suffix().toLower().toLatin1();
    // The name stays as given, so "photo.heic" still holds JPEG data when Qt cannot write HEIC.
    if (!QImageWriter::supportedImageFormats().contains(format)) {
        format = "jpg";
    }
    return image.save(path, format.constData()) ? path : QString();
}

QString writeFile(const QString &folder, const QString &name, const QByteArray &bytes)
{
    const QString path = QDir(folder).filePath(name);
    QFile file(path);
    // WriteOnly truncates an existing file, and a short write also counts as failure.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        return {};
    }
    return path;
}

bool setModified(const QString &path, const QDateTime &when)
{
    QFile file(path);
    // setFileTime needs an open file.
    return file.open(QIODevice::ReadWrite) && file.setFileTime(when, QFileDevice::FileModificationTime);
}

} // namespace tamsu::test
