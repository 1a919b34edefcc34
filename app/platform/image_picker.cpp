/*
 * pickImage refuses the camera and asks FilePicker for a file. For a chosen file it runs prepare
 * on Qt's thread pool, with a target in a per-process temporary folder. prepare checks the file,
 * decodes it within size and pixel limits, scales it into the box and writes PNG or JPEG. The
 * result carries a path, a cancellation or a failure text.
 */
#include "platform/image_picker.h"

#include "ui/file_picker.h"

#include <QCoro/QCoroFuture>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtConcurrent/QtConcurrentRun>

namespace tamsu {

namespace {

// The process's folder for converted pictures; removed when the process ends.
QString pickedImagesFolder()
{
    // Created on first call and deleted with its contents at exit; an empty path when it could not
    // be made.
    static QTemporaryDir s_folder;
    return s_folder.isValid() ? s_folder.path() : QString();
}

QString dialogFilter()
{
    return QStringLiteral("Images (*.jpg *.jpeg *.png *.webp *.gif *.bmp *.heic *.JPG *.JPEG *.PNG *.WEBP)");
}

} // namespace

QCoro::Task<ImagePickResult> ImagePicker::pickImage(QWidget *parent, ImageSource source,
                                                    ImagePickOptions options)
{
    if (source == ImageSource::camera)
        co_return ImagePickResult::failed(QStringLiteral("no camera is available on this computer"));
    auto dialog = FilePicker::openFile(parent, QStringLiteral("Choose a photo"), dialogFilter());
    const std::optional<QString> chosen = co_await std::move(dialog);
    if (!chosen)
        co_return ImagePickResult::cancelled();
    const QString folder = pickedImagesFolder();
    if (folder.isEmpty())
        co_return ImagePickResult::failed(QStringLiteral("no temporary folder to convert the photo in"));
    QFuture<ImagePickResult> work = QtConcurrent::run(&ImagePicker::prepare, *chosen, options, folder);
    co_return co_await work;
}

ImagePickResult ImagePicker::prepare(const QString &sourcePath, const ImagePickOptions &options,
                                     const QString &targetFolder)
{
    const QFileInfo info(sourcePath);
    if (!info.isFile() || !info.isReadable())
        return ImagePickResult::failed(QStringLiteral("the file cannot be read"));
    // Both size checks use only file metadata; kMaxSourceBytes >> 20 gives 50 for the message.
    if (info.size() > kMaxSourceBytes)
        return ImagePickResult::failed(
            QStringLiteral("the file is larger than %1 MB").arg(kMaxSourceBytes >> 20));
    if (info.size() == 0)
        return ImagePickResult::failed(QStringLiteral("the file is not an image"));

    QImageReader reader(sourcePath);
    // The format comes from the bytes rather than the extension, and auto-transform applies the
    // file's orientation.
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    if (!reader.canRead())
        return ImagePickResult::failed(QStringLiteral("the file is not an image"));
    // The header size can be invalid for formats that do not report one; those images are scaled
    // only after decoding.
    const QSize size = reader.size();
    if (size.isValid()) {
        if (qint64(size.width()) * size.height() > kMaxSourcePixels)
            return ImagePickResult::failed(QStringLiteral("the image has too many pixels"));
        // The box is square, so a rotation by the file's orientation does not change the fit.
        if (size.width() > options.maxSize.width() || size.height() > options.maxSize.height())
            reader.setScaledSize(size.scaled(options.maxSize, Qt::KeepAspectRatio));
    }
    QImage image = reader.read();
    if (image.isNull())
        return ImagePickResult::failed(QStringLiteral("the file is not an image"));
    // Catches readers that ignored the scaled size or gave no header size.
    if (image.width() > options.maxSize.width() || image.height() > options.maxSize.height())
        image = image.scaled(options.maxSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);

    // JPEG has no alpha, so images with an alpha channel go to PNG.
    const bool transparent = image.hasAlphaChannel();
    QTemporaryFile target(targetFolder + (transparent ? QStringLiteral("/photo_XXXXXX.png")
                                                      : QStringLiteral("/photo_XXXXXX.jpg")));
    // Kept after the QTemporaryFile object is destroyed, since the caller receives its path.
    target.setAutoRemove(false);
    if (!target.open())
        return ImagePickResult::failed(QStringLiteral("the photo cannot be written: ") +
                                       target.errorString());
    const bool written =
        transparent ? image.save(&target, "PNG") : image.save(&target, "JPEG", options.quality);
    target.close();
    if (!written) {
        // Deletes the partly written file, since auto-removal is off.
        target.remove();
        return ImagePickResult::failed(QStringLiteral("the photo cannot be written"));
    }
    return ImagePickResult::picked(target.fileName());
}

} // namespace tamsu
