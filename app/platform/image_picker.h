#pragma once

#include <QCoro/QCoroTask>

#include <QSize>
#include <QString>

class QWidget;

namespace tamsu {

// Where a picked image comes from.
enum class ImageSource { camera, gallery };

// What the picker is asked for: an image no larger than the box, re-encoded at the quality.
struct ImagePickOptions {
    QSize maxSize{1024, 1024};
    int quality = 88;
};

// What the picker answers: a file path, nothing (cancelled), or a failure with its text.
struct ImagePickResult {
    enum class Status { picked, cancelled, failed };
    Status status = Status::cancelled;
    QString path{};
    QString error{};

    static ImagePickResult picked(QString path) { return {Status::picked, std::move(path), {}}; }
    static ImagePickResult cancelled() { return {}; }
    static ImagePickResult failed(QString error) { return {Status::failed, {}, std::move(error)}; }
};

// The image picker of this platform: the photo library is an image file dialog (answered in
// advance in tests through FilePicker::setNextFiles); there is no camera, so it answers
// failure. A chosen file is checked, decoded off the UI thread, scaled down into the box and
// written as a new file in a temporary folder of the process; the original is never sent.
class ImagePicker {
public:
    ImagePicker() = delete;

    // Files larger than this are refused before they are read.
    static constexpr qint64 kMaxSourceBytes = 50LL * 1024 * 1024;
    // Images with more pixels than this are refused before they are decoded.
    static constexpr qint64 kMaxSourcePixels = 100LL * 1000 * 1000;

    static QCoro::Task<ImagePickResult> pickImage(QWidget *parent, ImageSource source,
                                                  ImagePickOptions options = {});

    // Checks and converts one chosen file into a new file under targetFolder (blocking: call it
    // off the UI thread). JPEG at the quality, or PNG when the image has transparency.
    static ImagePickResult prepare(const QString &sourcePath, const ImagePickOptions &options,
                                   const QString &targetFolder);
};

} // namespace tamsu
