#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringView>

#include <optional>

namespace tamsu {

// A file-system error: what went wrong and the path it concerns.
struct FileError {
    QString message;
    QString path;

    // "<message>, path = '<path>'", the form the debug lines show.
    QString text() const;
};

// Result of createUniqueFile: the created, empty file's path, or the error.
struct CreatedFile {
    QString path; // empty on failure
    std::optional<FileError> error;
    bool ok() const { return !error; }
};

// Turns a name from outside (a page's suggestion, an address's last segment, a name
// the phone sends) into one plain file name: never empty, never a path, never hidden.
QString safeFileName(const QString &name);
// The first path in `folder` for `name` (then "name (1).ext", "name (2).ext", ...) where
// nothing but possibly a folder exists. Only tests; creates nothing.
QString uniqueFile(const QString &folder, const QString &name);
// Creates `folder` when missing, then an empty file under the safe form of `name` with an
// exclusive create, taking the next free name when one is taken meanwhile (50 attempts).
QCoro::Task<CreatedFile> createUniqueFile(const QString &folder, const QString &name);
// The lower-case extension after the last dot, or "" when there is none or the dot is
// the first or the last character.
QString fileExtension(const QString &name);
bool isImageName(const QString &name);
QString extensionForImageMime(const QString &mime);
QString mimeFromName(const QString &name);
QString humanSize(qint64 bytes);
// Decodes percent escapes strictly, as a URL component decoder does: a "%" without two
// hexadecimal digits after it, or escapes that make no UTF-8, give nothing; "+" stays "+".
std::optional<QByteArray> decodePercentEscapes(QStringView text);
// The same for text already written in UTF-8.
std::optional<QByteArray> decodePercentEscapes(QByteArrayView utf8);

} // namespace tamsu
