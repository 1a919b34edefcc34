#pragma once

// Qt's headers come first: moc cannot read the standard library's <concepts> before them.
#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "utils/clock.h"

namespace tamsu {

// One file that can be offered to the phone. The records own their bytes; the dialog keeps
// the records it is given and changes only `selected`.
struct SharedFile {
    QString name;
    QString mime;
    QByteArray bytes;
    // The first 16 characters of the lower-case hexadecimal SHA-1 of `bytes`: the file's
    // identity on the wire.
    QString id;
    bool selected = true;

    bool isImage() const { return mime.startsWith(QLatin1String("image/")); }
};

using SharedFiles = QList<std::shared_ptr<SharedFile>>;

struct SharedFileOptions {
    // The longest a page image's HTTP answer may take.
    std::chrono::milliseconds fetchTimeout{15000};
    Clock *clock = nullptr; // the system clock when null
    // The time the names are stamped with; now when not set.
    std::optional<QDateTime> stamp;
};

// The page's collected images (JSON objects with a "src" text: Base64 data: addresses or
// http(s) addresses), then the downloaded images at `paths`, as records: named "tamsu-<stamp>-<k>"
// with the image's extension (page images) or by their own file name (downloads), each id once,
// the first winning. Items that cannot be used are left out; this never fails.
QCoro::Task<SharedFiles> buildSharedFiles(std::vector<nlohmann::json> items, QStringList paths,
                                          SharedFileOptions options = {});
// Files picked on this computer, as records named by their own file name. Paths that cannot
// be read are left out; this never fails.
QCoro::Task<SharedFiles> sharedFilesFromPaths(QStringList paths);

} // namespace tamsu
