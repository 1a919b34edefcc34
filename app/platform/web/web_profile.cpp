#include "platform/web/web_profile.h"

#include "platform/folders.h"
#include "platform/web/cookie_mirror.h"
#include "studio/config.h"

#include <QDir>

namespace tamsu {

namespace {

struct SharedProfile {
    QString storagePath;
    CookieMirror *cookies = nullptr;
};

SharedProfile &shared()
{
    static SharedProfile s_shared;
    return s_shared;
}

// The studio's data folder, as the studio controller resolves it.
QString dataFolder()
{
    if (const std::optional<QString> configured = StudioConfig::env(QStringLiteral("TAMSU_DATA_DIR")))
        return *configured;
    return Folders::instance().applicationSupport().value_or(QDir::homePath()) +
           QStringLiteral("/TamsuStudio");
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

QString WebProfile::storagePath()
{
    SharedProfile &s = shared();
    if (s.storagePath.isEmpty())
        s.storagePath = dataFolder() + QStringLiteral("/WebEngine");
    return s.storagePath;
}

} // namespace tamsu
