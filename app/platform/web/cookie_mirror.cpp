/*
 * Keeps an in-memory list of cookies, each stamped with a creation time in microseconds, and
 * answers which of them a URL would receive. seedFromDatabase reads the engine's SQLite cookie
 * table oldest first and passes each usable row to add. insert and remove follow live changes, and
 * insert stamps a time after every earlier one. cookiesFor filters the list by scheme, expiry,
 * domain and path, then orders the matches.
 */
#include "platform/web/cookie_mirror.h"

#include "platform/debug_log.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUuid>

#include <algorithm>

namespace tamsu {

namespace {

// The engine stores times as microseconds since 1601-01-01 UTC.
constexpr qint64 kWindowsToUnixEpochUs = 11644473600LL * 1000 * 1000;

QDateTime dateFromEngineTime(qint64 engineUs)
{
    // Shifts to the Unix epoch and drops to milliseconds: an engine time of kWindowsToUnixEpochUs
    // + 1,500,000 becomes 1500 ms after 1970 began.
    return QDateTime::fromMSecsSinceEpoch((engineUs - kWindowsToUnixEpochUs) / 1000, Qt::UTC);
}

bool domainMatches(const QString &host, const QString &cookieDomain)
{
    const QString domain = cookieDomain.toLower();
    // A domain without a leading dot is host-only and must equal the host.
    if (!domain.startsWith(u'.'))
        return host == domain;
    const QStringView base = QStringView(domain).mid(1);
    return host == base || host.endsWith(domain);
}

bool pathMatches(const QString &requestPath, const QString &cookiePath)
{
    const QString path = requestPath.isEmpty() ? QStringLiteral("/") : requestPath;
    const QString prefix = cookiePath.isEmpty() ? QStringLiteral("/") : cookiePath;
    if (path == prefix)
        return true;
    if (!path.startsWith(prefix))
        return false;
    // A prefix counts only at a segment boundary: "/foo" matches "/foo" and "/foo/bar" but not
    // "/foobar", and a prefix ending in "/" matches anything beneath it.
    return prefix.endsWith(u'/') || path.at(prefix.size()) == u'/';
}

} // namespace

void CookieMirror::seedFromDatabase(const QString &path)
{
    if (!QFileInfo(path).isFile())
        return;
    // A fresh connection name keeps this read apart from any other connection, one left by an
    // earlier seed included.
    const QString connection =
        QStringLiteral("tamsu-cookie-seed-") + QUuid::createUuid().toString(QUuid::Id128);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open()) {
            debugPrint(QStringLiteral("cookie store: cannot read ") + path + QStringLiteral(": ") +
                       db.lastError().text());
        } else {
            QSqlQuery query(db);
            query.setForwardOnly(true);
            const bool ok = query.exec(QStringLiteral(
                "SELECT creation_utc, host_key, top_frame_site_key, name, value, encrypted_value, path, "
                "expires_utc, is_secure, is_httponly, is_persistent FROM cookies "
                "ORDER BY creation_utc"));
            if (!ok)
                debugPrint(QStringLiteral("cookie store: cannot read ") + path + QStringLiteral(": ") +
                           query.lastError().text());
            const QDateTime now = QDateTime::currentDateTimeUtc();
            while (ok && query.next()) {
                // Columns are read by their position in the SELECT list, so reordering it means
                // renumbering these indexes. A non-empty top-frame site key marks a partitioned
                // cookie.
                const bool partitioned = !query.value(2).toString().isEmpty();
                const QByteArray value = query.value(4).toByteArray();
                // Qt WebEngine stores values in plain text; an encrypted-only value cannot be read.
                const bool unreadable = value.isEmpty() && !query.value(5).toByteArray().isEmpty();
                const bool persistent = query.value(10).toBool();
                if (partitioned || unreadable || !persistent)
                    continue;
                const QDateTime expires = dateFromEngineTime(query.value(7).toLongLong());
                if (expires <= now)
                    continue;
                QNetworkCookie cookie(query.value(3).toByteArray(), value);
                cookie.setDomain(query.value(1).toString());
                cookie.setPath(query.value(6).toString());
                cookie.setExpirationDate(expires);
                cookie.setSecure(query.value(8).toBool());
                cookie.setHttpOnly(query.value(9).toBool());
                add(cookie, query.value(0).toLongLong() - kWindowsToUnixEpochUs);
            }
        }
    }
    // The inner block ends first so the database and query handles are gone before the connection
    // is removed, which Qt requires.
    QSqlDatabase::removeDatabase(connection);
}

void CookieMirror::insert(const QNetworkCookie &cookie)
{
    add(cookie, nextLiveCreationUs());
}

void CookieMirror::remove(const QNetworkCookie &cookie)
{
    // Drops every entry with the same name, domain and path; an unknown cookie removes nothing.
    m_entries.removeIf([&](const Entry &entry) { return entry.cookie.hasSameIdentifier(cookie); });
}

void CookieMirror::add(const QNetworkCookie &cookie, qint64 createdUs)
{
    // Raised even when an entry is replaced, so later live inserts sort after every time seen. A
    // replaced entry keeps its first creation time and with it its place in the order.
    m_lastCreatedUs = std::max(m_lastCreatedUs, createdUs);
    for (Entry &entry : m_entries) {
        if (entry.cookie.hasSameIdentifier(cookie)) {
            entry.cookie = cookie;
            return;
        }
    }
    m_entries.append({cookie, createdUs});
}

// With a last stamp of 5,000,000 and a clock of 4 seconds, the result is 5,000,001 rather than
// 4,000,000.
qint64 CookieMirror::nextLiveCreationUs()
{
    // Strictly increasing, so cookies set within the same microsecond keep their order.
    return std::max(QDateTime::currentMSecsSinceEpoch() * 1000, m_lastCreatedUs + 1);
}

QList<QNetworkCookie> CookieMirror::cookiesFor(const QUrl &url) const
{
    const QString host = url.host().toLower();
    // A URL without a host, such as a file URL, receives no cookies.
    if (host.isEmpty())
        return {};
    const QString scheme = url.scheme().toLower();
    const bool secureScheme = scheme == QStringLiteral("https") || scheme == QStringLiteral("wss");
    const QDateTime now = QDateTime::currentDateTimeUtc();

    QList<const Entry *> matching;
    for (const Entry &entry : m_entries) {
        const QNetworkCookie &cookie = entry.cookie;
        if (cookie.isSecure() && !secureScheme)
            continue;
        if (!cookie.isSessionCookie() && cookie.expirationDate() <= now)
            continue;
        if (!domainMatches(host, cookie.domain()) || !pathMatches(url.path(), cookie.path()))
            continue;
        matching.append(&entry);
    }
    // Longer paths come first, then older creation: "/a/b" precedes "/", and two "/" cookies keep
    // creation order.
    std::stable_sort(matching.begin(), matching.end(), [](const Entry *a, const Entry *b) {
        if (a->cookie.path().size() != b->cookie.path().size())
            return a->cookie.path().size() > b->cookie.path().size();
        return a->createdUs < b->createdUs;
    });
    QList<QNetworkCookie> result;
    result.reserve(matching.size());
    for (const Entry *entry : matching)
        result.append(entry->cookie);
    return result;
}

} // namespace tamsu
