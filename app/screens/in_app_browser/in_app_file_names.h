#pragma once

#include <QString>

namespace tamsu {

// Names of the files that the in-app browser saves and shares: "tamsu_", the time in
// milliseconds since the epoch, "_", six random characters from a to z and 0 to 9, "_",
// index + 1, and the extension (possibly empty). An extension that the name cannot carry as
// a safe file name (too long to fit with the rest, or holding what no name may) is left out.
// No existence test is made.
QString inAppFileName(const QString &extension, int index = 0);
// Six characters, each drawn with equal chance from a to z and 0 to 9 (not cryptographic).
QString inAppRandomString();
// ".jpg", ".png", ".pdf", ... for the MIME types the in-app browser knows (looked up in lower
// case); "" for any other.
QString inAppExtensionForMimeType(const QString &mimeType);

} // namespace tamsu
