#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace tamsu {

// A file-system error: what went wrong and the path it concerns.
struct FileError {
    QString message;
    QString path;
};

// Result of createUniqueFile: the created, empty file's path, or the error.
struct CreatedFile {
    QString path; // empty on failure
    std::optional<FileError> error;
    bool ok() const { return !error; }
};

QString safeFileName(const QString &name);
QString uniqueFile(const QString &folder, const QString &name);
QCoro::Task<CreatedFile> createUniqueFile(const QString &folder, const QString &name);
bool isImageName(const QString &name);
QString extensionForImageMime(const QString &mime);
QString mimeFromName(const QString &name);
QString humanSize(qint64 bytes);

} // namespace tamsu
