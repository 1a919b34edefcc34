#include "platform/web/web_profile.h"

#include "platform/folders.h"
#include "platform/web/cookie_mirror.h"
#include "platform/web/request_interception.h"
#include "platform/web/user_agent.h"
#include "platform/web/web_graphics.h"
#include "platform/web/web_page.h"
#include "studio/config.h"

#include <QDir>
#include <QWebEngineCookieStore>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>

namespace tamsu {

namespace {

struct SharedProfile {
    QString storagePath;
    CookieMirror *cookies = nullptr;
    QWebEngineProfile *profile = nullptr;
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

CookieMirror &mirror()
{
    SharedProfile &s = shared();
    if (!s.cookies) {
        // Read before the engine opens the database; from then on its notifications keep
        // the copy current.
        s.cookies = new CookieMirror;
        s.cookies->seedFromDatabase(WebProfile::storagePath() + QStringLiteral("/Cookies"));
    }
    return *s.cookies;
}

QWebEngineProfile *buildProfile()
{
    CookieMirror &cookies = mirror();

    const QString path = WebProfile::storagePath();
    QDir().mkpath(path);
    // Never deleted: Qt WebEngine saves and closes the profile when the application ends.
    auto *profile = new QWebEngineProfile(QStringLiteral("TamsuStudio"));
    profile->setPersistentStoragePath(path);
    profile->setCachePath(path + QStringLiteral("/Cache"));
    profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
    profile->setHttpUserAgent(QString::fromLatin1(kStudioUserAgent));
    profile->installUrlSchemeHandler(InterceptionSchemeHandler::scheme(),
                                     new InterceptionSchemeHandler(profile));

    QObject::connect(profile, &QWebEngineProfile::downloadRequested, profile,
                     [](QWebEngineDownloadRequest *download) {
                         if (auto *page = qobject_cast<WebPage *>(download->page()))
                             page->handleDownload(download);
                         else
                             download->cancel();
                     });
    QWebEngineCookieStore *store = profile->cookieStore();
    QObject::connect(store, &QWebEngineCookieStore::cookieAdded, profile,
                     [&cookies](const QNetworkCookie &cookie) { cookies.insert(cookie); });
    QObject::connect(store, &QWebEngineCookieStore::cookieRemoved, profile,
                     [&cookies](const QNetworkCookie &cookie) { cookies.remove(cookie); });
    return profile;
}

} // namespace

QWebEngineProfile *WebProfile::profile()
{
    SharedProfile &s = shared();
    if (!s.profile) {
        // The web engine's graphics must be ready before its first object exists.
        ensureWebGraphics();
        s.profile = buildProfile();
    }
    return s.profile;
}

const CookieSource &WebProfile::cookies()
{
    return mirror();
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
