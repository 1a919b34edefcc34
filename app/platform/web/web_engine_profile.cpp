/*
 * Builds the single QWebEngineProfile the first time it is asked for, after the deferred OpenGL
 * context has been made. It then wires the profile up: storage and cache under WebProfile's
 * folder, the studio user agent, the interception scheme handler, and downloads routed to the page
 * that started them. It also copies the engine's cookie changes into WebProfile's CookieMirror.
 * Later calls answer the same profile.
 */
#include "platform/web/web_engine_profile.h"

#include "platform/phase_marks.h"
#include "platform/web/cookie_mirror.h"
#include "platform/web/engine_download.h"
#include "platform/web/request_interception.h"
#include "platform/web/user_agent.h"
#include "platform/web/web_graphics.h"
#include "platform/web/web_page.h"
#include "platform/web/web_profile.h"

#include <QDir>
#include <QWebEngineCookieStore>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>

namespace tamsu {

namespace {

QWebEngineProfile *buildProfile()
{
    // The cookie lambdas below reach the mirror through this reference for as long as the profile
    // lives.
    CookieMirror &cookies = WebProfile::cookieMirror();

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
                         // A request that EngineDownload::takeResumed claims is left to it and is
                         // not offered to any page.
                         if (EngineDownload::takeResumed(download))
                             return;
                         // A download from no page, or from a page that is not a WebPage, is
                         // cancelled.
                         if (auto *page = qobject_cast<WebPage *>(download->page()))
                             page->handleDownload(download);
                         else
                             download->cancel();
                     });
    QWebEngineCookieStore *store = profile->cookieStore();
    // The profile is the connection's context, so copying stops when the profile is destroyed.
    QObject::connect(store, &QWebEngineCookieStore::cookieAdded, profile,
                     [&cookies](const QNetworkCookie &cookie) { cookies.insert(cookie); });
    QObject::connect(store, &QWebEngineCookieStore::cookieRemoved, profile,
                     [&cookies](const QNetworkCookie &cookie) { cookies.remove(cookie); });
    return profile;
}

} // namespace

QWebEngineProfile *WebEngineProfile::profile()
{
    static QWebEngineProfile *s_profile = nullptr;
    if (!s_profile) {
        // The web engine's graphics must be ready before its first object exists.
        ensureWebGraphics();
        // The graphics result is not checked; without a context the engine still builds the
        // profile and draws in software.
        s_profile = buildProfile();
        markPhase("profile");
    }
    return s_profile;
}

} // namespace tamsu
