#pragma once

#include "studio/phone/shared_file.h"

#include <QCryptographicHash>

#include <memory>

namespace tamsu::test {

// A record as buildSharedFiles makes it: the id is the first 16 hexadecimal characters of the
// bytes' SHA-1.
inline std::shared_ptr<SharedFile> sharedFileRecord(const QString &name, const QByteArray &bytes,
                                                    const QString &mime, bool selected = true)
{
    auto file = std::make_shared<SharedFile>();
    file->name = name;
    file->mime = mime;
    file->bytes = bytes;
    file->id =
        QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().left(16));
    file->selected = selected;
    return file;
}

} // namespace tamsu::test
