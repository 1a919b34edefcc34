#pragma once

#include "platform/web/cookie_source.h"

#include <QList>
#include <QNetworkCookie>
#include <QString>

namespace tamsu {

// A copy of the web engine's cookie store that can be read at once. Qt WebEngine offers
// no way to list the store's cookies (loadAllCookies reports nothing for cookies that
// are already stored), so the copy starts from the engine's cookie database, read
// before the engine opens it, and follows the store's own change notifications after
// that. It never writes anything to disk.
class CookieMirror : public CookieSource {
public:
    // Adds the persistent cookies of the engine's cookie database at `path`, opened read
    // only. Session cookies, expired and partitioned cookies are skipped: the engine drops
    // or does not send them. A missing or unreadable database adds nothing.
    void seedFromDatabase(const QString &path);

    // Follow the store: a cookie that was set (replacing one with the same name, domain
    // and path) or removed.
    void insert(const QNetworkCookie &cookie);
    void remove(const QNetworkCookie &cookie);

    // The cookies that the engine would send to `url`: domain, path, secure flag and
    // expiry checked; in the order the engine sends them (longer paths first, then older
    // cookies first).
    QList<QNetworkCookie> cookiesFor(const QUrl &url) const override;

    qsizetype size() const { return m_entries.size(); }

private:
    struct Entry {
        QNetworkCookie cookie;
        qint64 createdUs; // creation time, microseconds since the Unix epoch
    };

    void add(const QNetworkCookie &cookie, qint64 createdUs);
    qint64 nextLiveCreationUs();

    QList<Entry> m_entries;
    qint64 m_lastCreatedUs = 0;
};

} // namespace tamsu
