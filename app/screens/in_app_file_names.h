#pragma once

#include <QString>

namespace tamsu {

// Names of the files that the in-app browser writes (its downloads and the copies it shares):
// "tamsu_", the time in milliseconds since the epoch, "_", six random characters, "_",
// index + 1 and the extension. No existence test is made.
QString inAppFileName(const QString &extension, int index = 0);

// Six characters drawn with equal chance from a to z and 0 to 9 (not cryptographic).
QString inAppRandomString();

// The extension for a MIME type (looked up in lower case) from the in-app browser's table of
// fifteen types; the empty text for any other type.
QString inAppExtensionForMimeType(const QString &mimeType);

} // namespace tamsu
