/*
 * Keeps the storage folder and the cookie copy of the application's one web profile in a single
 * function-local static, so every caller reaches the same state. storagePath() settles the folder
 * on its first read: a set path, else the default path, else "WebEngine" under the
 * application-support folder (or the home folder). cookieMirror() builds the copy on first use and
 * seeds it from the "Cookies" file in that folder, so the path must be set before cookies are
 * first read.
 */
#include "platform/web/web_profile.h"

#include "platform/folders.h"
#include "platform/web/cookie_mirror.h"

#include <QDir>

namespace tamsu {

namespace {

struct SharedProfile {
    QString storagePath;
    QString defaultStoragePath;
    CookieMirror *cookies = nullptr;
};

SharedProfile &shared()
{
    static SharedProfile s_shared;
    return s_shared;
}

} // namespace

const CookieSource &WebProfile::cookies()
{
    return cookieMirror();
}

CookieMirror &WebProfile::cookieMirror()
{
    SharedProfile &s = shared();
    if (!s.cookies) {
        // Read before the engine opens the database; from then on its notifications keep
        // the copy current.
        s.cookies = new CookieMirror;
        s.cookies->seedFromDatabase(storagePath() + QStringLiteral("/Cookies"));
    }
    return *s.cookies;
}

void WebProfile::setStoragePath(const QString &path)
{
    shared().storagePath = path;
}

void WebProfile::setDefaultStoragePath(const QString &path)
{
    shared().defaultStoragePath = path;
}

QString WebProfile::storagePath()
{
    SharedProfile &s = shared();
    // The choice is stored, so a default set after the first read no longer moves the folder.
    if (s.storagePath.isEmpty()) {
        s.storagePath = !s.defaultStoragePath.isEmpty()
                            ? s.defaultStoragePath
                            : Folders::instance().applicationSupport().value_or(QDir::homePath()) +
                                  QStringLiteral("/WebEngine");
    }
    return s.storagePath;
}

} // namespace tamsu
