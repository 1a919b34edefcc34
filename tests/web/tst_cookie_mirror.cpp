/*
 * Tests CookieMirror, an in-memory set of cookies that answers which ones a URL would receive.
 * insert and remove change the set. cookiesFor filters by host, path and scheme, leaves out
 * expired cookies, and orders longer paths first, then older cookies. seedFromDatabase loads
 * cookies from a SQLite table laid out like the web engine's, which the test writes itself; it
 * must leave the file byte-for-byte unchanged and load nothing from a missing or broken file.
 */
#include "platform/web/cookie_mirror.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

using namespace tamsu;

namespace {

QNetworkCookie cookie(const QByteArray &name, const QString &domain,
                      const QString &path = QStringLiteral("/"), bool secure = false)
{
    // Each value is "v-" plus the name, so values stay distinct without another argument.
    QNetworkCookie c(name, "v-" + name);
    c.setDomain(domain);
    c.setPath(path);
    c.setSecure(secure);
    return c;
}

// Only names are compared, which keeps expected lists short while still checking order.
QByteArrayList names(const QList<QNetworkCookie> &cookies)
{
    QByteArrayList result;
    for (const QNetworkCookie &c : cookies)
        result << c.name();
    return result;
}

// Engine timestamps count microseconds from an epoch 11644473600 seconds before the Unix one; this
// is that gap in microseconds.
constexpr qint64 kEpochOffsetUs = 11644473600LL * 1000 * 1000;

qint64 engineTime(const QDateTime &time)
{
    // Milliseconds since the Unix epoch times 1000, shifted by the offset; so the Unix epoch
    // itself maps to 11644473600000000.
    return time.toMSecsSinceEpoch() * 1000 + kEpochOffsetUs;
}

} // namespace

class TestCookieMirror : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void matchesByDomainPathAndScheme_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QByteArrayList>("expected");
        // The leading dot makes "domain" valid for example.com and every host below it, while
        // "host" matches only accounts.example.com; both have path "/", so insertion order
        // decides.
        QTest::newRow("host-only cookie on its host")
            << "https://accounts.example.com/" << QByteArrayList{"domain", "host"};
        QTest::newRow("domain cookie on a sub-domain")
            << "https://deep.accounts.example.com/" << QByteArrayList{"domain"};
        QTest::newRow("domain cookie on the domain itself")
            << "https://example.com/" << QByteArrayList{"domain"};
        // badexample.com ends in "example.com" but not at a dot, so the domain cookie is not sent.
        QTest::newRow("a lookalike host gets nothing") << "https://badexample.com/" << QByteArrayList{};
        // "path" comes first because /app is longer than /.
        QTest::newRow("path cookie below its path")
            << "https://example.com/app/page" << QByteArrayList{"path", "domain"};
        // /apple begins with /app, yet a cookie path matches only whole segments.
        QTest::newRow("path prefix that is no segment")
            << "https://example.com/apple" << QByteArrayList{"domain"};
        QTest::newRow("secure cookie not over http") << "http://secure.example.org/" << QByteArrayList{};
        QTest::newRow("secure cookie over https")
            << "https://secure.example.org/" << QByteArrayList{"secure"};
        QTest::newRow("host names compare without case")
            << "https://ACCOUNTS.example.COM/" << QByteArrayList{"domain", "host"};
        // about:blank has no host, so no domain can match.
        QTest::newRow("no host") << "about:blank" << QByteArrayList{};
    }
    void matchesByDomainPathAndScheme()
    {
        QFETCH(QString, url);
        QFETCH(QByteArrayList, expected);
        CookieMirror mirror;
        mirror.insert(cookie("domain", QStringLiteral(".example.com")));
        mirror.insert(cookie("host", QStringLiteral("accounts.example.com")));
        mirror.insert(cookie("path", QStringLiteral("example.com"), QStringLiteral("/app")));
        mirror.insert(cookie("secure", QStringLiteral("secure.example.org"), QStringLiteral("/"), true));
        QCOMPARE(names(mirror.cookiesFor(QUrl(url))), expected);
    }

    void ordersLongerPathsFirstThenOlderCookies()
    {
        CookieMirror mirror;
        mirror.insert(cookie("first", QStringLiteral("example.com")));
        mirror.insert(cookie("deep", QStringLiteral("example.com"), QStringLiteral("/a/b")));
        mirror.insert(cookie("second", QStringLiteral("example.com")));
        mirror.insert(cookie("middle", QStringLiteral("example.com"), QStringLiteral("/a")));
        // deep (/a/b) before middle (/a) before the two root cookies, which keep their insertion
        // order.
        QCOMPARE(names(mirror.cookiesFor(QUrl(QStringLiteral("https://example.com/a/b/c")))),
                 (QByteArrayList{"deep", "middle", "first", "second"}));
    }

    void followsChangesAndExpiry()
    {
        CookieMirror mirror;
        const QUrl url(QStringLiteral("https://example.com/"));
        mirror.insert(cookie("a", QStringLiteral("example.com")));
        mirror.insert(cookie("b", QStringLiteral("example.com")));
        QNetworkCookie changed = cookie("a", QStringLiteral("example.com"));
        changed.setValue("new");
        // The same name, domain and path replace the stored cookie rather than add one: the count
        // stays 2, and the new value comes first, so the cookie keeps its earlier place.
        mirror.insert(changed);
        QCOMPARE(mirror.cookiesFor(url).size(), 2);
        QCOMPARE(mirror.cookiesFor(url).first().value(), QByteArray("new"));

        mirror.remove(cookie("b", QStringLiteral("example.com")));
        QCOMPARE(names(mirror.cookiesFor(url)), QByteArrayList{"a"});

        QNetworkCookie expired = cookie("old", QStringLiteral("example.com"));
        expired.setExpirationDate(QDateTime::currentDateTimeUtc().addSecs(-5));
        // An expiry five seconds in the past keeps the cookie out of every answer.
        mirror.insert(expired);
        QCOMPARE(names(mirror.cookiesFor(url)), QByteArrayList{"a"});
    }

    // The table as the engine (Qt WebEngine 6.4) writes it.
    void seedsPersistentCookiesFromTheEngineDatabase()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Cookies"));
        const QDateTime now = QDateTime::currentDateTimeUtc();
        {
            // The inner scope ends db and query before removeDatabase, so the connection is no
            // longer in use when it is removed.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("writer"));
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QSqlQuery query(db);
            QVERIFY(query.exec(QStringLiteral(
                "CREATE TABLE cookies(creation_utc INTEGER NOT NULL,host_key TEXT NOT "
                "NULL,top_frame_site_key "
                "TEXT NOT NULL,name TEXT NOT NULL,value TEXT NOT NULL,encrypted_value BLOB NOT NULL,path "
                "TEXT "
                "NOT NULL,expires_utc INTEGER NOT NULL,is_secure INTEGER NOT NULL,is_httponly INTEGER NOT "
                "NULL,last_access_utc INTEGER NOT NULL,has_expires INTEGER NOT NULL,is_persistent INTEGER "
                "NOT "
                "NULL,priority INTEGER NOT NULL,samesite INTEGER NOT NULL,source_scheme INTEGER NOT "
                "NULL,source_port INTEGER NOT NULL,is_same_party INTEGER NOT NULL)")));
            const auto add = [&](qint64 created, const QString &host, const QString &partition,
                                 const QString &name, const QByteArray &value, const QByteArray &encrypted,
                                 const QDateTime &expires, bool secure, bool persistent) {
                // The path is fixed at '/' and the other literal columns are constants; the ten
                // placeholders take the values bound below, and persistent is bound twice, for
                // has_expires and is_persistent.
                query.prepare(QStringLiteral("INSERT INTO cookies VALUES (?,?,COALESCE(?, ''),?,COALESCE(?, "
                                             "''),COALESCE(?, x''),'/',?,?,0,0,?,?,1,-1,2,443,0)"));
                // Empty values are bound as null; the columns want them empty.
                for (const QVariant &v :
                     {QVariant(created), QVariant(host), QVariant(partition), QVariant(name), QVariant(value),
                      QVariant(encrypted), QVariant(engineTime(expires)), QVariant(secure),
                      QVariant(persistent), QVariant(persistent)})
                    query.addBindValue(v);
                return query.exec();
            };
            const QDateTime later = now.addDays(30);
            // SID covers all of google.com and is 20 seconds old, while OLDER is for
            // accounts.google.com only and 30 seconds old, so OLDER sorts first.
            QVERIFY(add(engineTime(now.addSecs(-20)), QStringLiteral(".google.com"), {},
                        QStringLiteral("SID"), "sid", {}, later, true, true));
            QVERIFY(add(engineTime(now.addSecs(-30)), QStringLiteral("accounts.google.com"), {},
                        QStringLiteral("OLDER"), "o", {}, later, true, true));
            // This date makes engineTime return exactly 0, stored together with has_expires and
            // is_persistent set to 0.
            QVERIFY(add(engineTime(now.addSecs(-10)), QStringLiteral(".google.com"), {},
                        QStringLiteral("SESSION"), "s", {},
                        QDateTime::fromMSecsSinceEpoch(-kEpochOffsetUs / 1000, Qt::UTC), true, false));
            QVERIFY(add(engineTime(now.addSecs(-10)), QStringLiteral(".google.com"), {},
                        QStringLiteral("EXPIRED"), "e", {}, now.addSecs(-1), true, true));
            // Only this row has a non-empty top frame site key.
            QVERIFY(add(engineTime(now.addSecs(-10)), QStringLiteral(".google.com"),
                        QStringLiteral("https://other.example"), QStringLiteral("PARTITIONED"), "p", {},
                        later, true, true));
            // Only this row has an empty plain value, with just bytes in encrypted_value.
            QVERIFY(add(engineTime(now.addSecs(-10)), QStringLiteral(".google.com"), {},
                        QStringLiteral("ENCRYPTED"), {}, "v10secret", later, true, true));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("writer"));
        // A snapshot of the file's bytes, compared after seeding to show the mirror only reads it.
        const QByteArray before = [&] {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();

        CookieMirror mirror;
        mirror.seedFromDatabase(path);
        const QList<QNetworkCookie> cookies =
            mirror.cookiesFor(QUrl(QStringLiteral("https://accounts.google.com/")));
        // Of the six rows only SID and OLDER come back; the session, expired, partitioned and
        // encrypted rows are all left out.
        QCOMPARE(names(cookies), (QByteArrayList{"OLDER", "SID"}));
        QCOMPARE(cookies.at(1).domain(), QStringLiteral(".google.com"));
        QCOMPARE(cookies.at(1).value(), QByteArray("sid"));
        QVERIFY(cookies.at(1).isSecure());
        // Both seeded cookies are secure, so plain http gets none.
        QVERIFY(mirror.cookiesFor(QUrl(QStringLiteral("http://accounts.google.com/"))).isEmpty());

        QFile after(path);
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), before);
    }

    void missingOrBrokenDatabaseSeedsNothing()
    {
        QTemporaryDir dir;
        CookieMirror mirror;
        mirror.seedFromDatabase(dir.filePath(QStringLiteral("Cookies")));
        QFile broken(dir.filePath(QStringLiteral("Broken")));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("not a database");
        broken.close();
        mirror.seedFromDatabase(broken.fileName());
        // Neither the missing file nor the broken one added a cookie.
        QCOMPARE(mirror.size(), 0);
    }
};

QTEST_GUILESS_MAIN(TestCookieMirror)
#include "tst_cookie_mirror.moc"
