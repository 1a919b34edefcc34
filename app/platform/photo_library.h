#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace tamsu {

// Saving images into a named album of the photo library. On this platform an album is a
// folder of that name in the Pictures folder, and saving puts a copy of the file there.
class PhotoLibrary {
public:
    // Copies the image at `path` into `album` under the same name, replacing a file of that
    // name. Completes with the failure's text, or nothing when saved. Without a Pictures
    // folder there is no photo library and nothing is saved (no failure).
    static QCoro::Task<std::optional<QString>> saveImage(QString path, QString album);
};

} // namespace tamsu
