/*
 * Tests ApiService's session storage against the fixture's fake secure store and preference store:
 * which store the token comes from and when it is cached, where setToken writes, what clearAllData
 * removes and keeps, the user record round trip, the remember-me credential rules and the base
 * URL. init builds a fresh ApiFixture before each test function and data row, and cleanup destroys
 * it. The tests rely on each run starting with empty stores and an empty token cache. The secure
 * store's read counter is how the tests tell a cached answer from a new read.
 */
#include "config/built_in_settings.h"
#include "support/api_fixture.h"

#include <QTest>

using namespace tamsu;
using namespace tamsu::test;

namespace {
// The same keys are used in both stores, which is what lets the tests plant a legacy token or
// record beside the secure one.
const QString kToken = QStringLiteral("auth_token");
const QString kUserData = QStringLiteral("user_data");
} // namespace

// The session store: token, user record and saved credentials.
class TestApiSession : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { m_fixture = std::make_unique<ApiFixture>(); }
    void cleanup() { m_fixture.reset(); }

    void noTokenAnywhere() { QCOMPARE(QCoro::waitFor(ApiService::getToken()), std::nullopt); }

    // When both stores hold a token the secure one is returned; the unchanged read count on the
    // second call shows the answer came from the cache.
    void secureStoreWinsAndIsCached()
    {
        auto &stores = m_fixture->stores;
        QCoro::waitFor(stores.secure.write(kToken, QStringLiteral("secure-token")));
        stores.preferences.setString(kToken, QStringLiteral("legacy-token"));
        QCOMPARE(QCoro::waitFor(ApiService::getToken()), QStringLiteral("secure-token"));
        const int reads = stores.secure.readCount();
        QCOMPARE(QCoro::waitFor(ApiService::getToken()), QStringLiteral("secure-token"));
        QCOMPARE(stores.secure.readCount(), reads);
    }

    // Still returns the legacy token after it is removed from preferences, which proves it was
    // cached on the first read.
    void legacyPreferenceTokenIsReadAndCached()
    {
        auto &stores = m_fixture->stores;
        stores.preferences.setString(kToken, QStringLiteral("legacy-token"));
        QCOMPARE(QCoro::waitFor(ApiService::getToken()), QStringLiteral("legacy-token"));
        stores.preferences.remove(kToken);
        QCOMPARE(QCoro::waitFor(ApiService::getToken()), QStringLiteral("legacy-token"));
    }

    // setToken fills the secure store and the cache; it does not mirror the token into
    // preferences.
    void setTokenWritesOnlyTheSecureStore()
    {
        auto &stores = m_fixture->stores;
        QCoro::waitFor(ApiService::setToken(QStringLiteral("fresh")));
        QCOMPARE(stores.secure.value(kToken), QStringLiteral("fresh"));
        QVERIFY(!stores.preferences.contains(kToken));
        QCOMPARE(QCoro::waitFor(ApiService::getToken()), QStringLiteral("fresh"));
    }

    // clearAllData drops the token from both stores and the user record, but leaves remember_me
    // and the saved user name and password alone.
    void clearAllDataRemovesSessionButKeepsCredentials()
    {
        auto &stores = m_fixture->stores;
        QCoro::waitFor(ApiService::setToken(QStringLiteral("fresh")));
        stores.preferences.setString(kToken, QStringLiteral("legacy"));
        stores.preferences.setString(kUserData, QStringLiteral("{\"name\":\"A\"}"));
        stores.preferences.setBool(QStringLiteral("remember_me"), true);
        QCoro::waitFor(stores.secure.write(QStringLiteral("saved_username"), QStringLiteral("asha")));
        QCoro::waitFor(stores.secure.write(QStringLiteral("saved_password"), QStringLiteral("pw")));

        QCoro::waitFor(ApiService::clearAllData());
        QVERIFY(!stores.secure.contains(kToken));
        QVERIFY(!stores.preferences.contains(kToken));
        QVERIFY(!stores.preferences.contains(kUserData));
        QVERIFY(stores.preferences.contains(QStringLiteral("remember_me")));
        QVERIFY(stores.secure.contains(QStringLiteral("saved_username")));
        QVERIFY(stores.secure.contains(QStringLiteral("saved_password")));
        // The cache is empty too: the stores are read again and hold nothing.
        const int reads = stores.secure.readCount();
        QCOMPARE(QCoro::waitFor(ApiService::getToken()), std::nullopt);
        // Exactly one new secure read: the cache was cleared, so getToken asked the store again
        // and got nothing.
        QCOMPARE(stores.secure.readCount(), reads + 1);
    }

    void userRecordRoundTripKeepsKeysAndOrder()
    {
        const Json record = {{"name", "Asha"}, {"email", nullptr}, {"extra", 3}};
        QCoro::waitFor(ApiService::setUserData(record));
        // The stored text keeps insertion order (name, email, extra) rather than sorting the keys,
        // and keeps the null email.
        QCOMPARE(m_fixture->stores.preferences.getString(kUserData),
                 QStringLiteral("{\"name\":\"Asha\",\"email\":null,\"extra\":3}"));
        const auto read = QCoro::waitFor(ApiService::getUserData());
        QVERIFY(read.has_value());
        QCOMPARE_JSON(*read, record);
    }

    void userRecordMissingOrUnreadable_data()
    {
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::newRow("missing") << std::optional<QString>();
        QTest::newRow("not JSON") << std::optional<QString>(QStringLiteral("{name: Asha"));
        QTest::newRow("a list") << std::optional<QString>(QStringLiteral("[1]"));
        QTest::newRow("a text") << std::optional<QString>(QStringLiteral("\"Asha\""));
    }

    // Missing text, malformed JSON and JSON that is not an object all read back as no record.
    void userRecordMissingOrUnreadable()
    {
        QFETCH(std::optional<QString>, stored);
        if (stored)
            m_fixture->stores.preferences.setString(kUserData, *stored);
        QCOMPARE(QCoro::waitFor(ApiService::getUserData()), std::nullopt);
    }

    void savedCredentials_data()
    {
        QTest::addColumn<int>("rememberMe"); // -1 missing, 0 false, 1 true, 2 the text "true"
        QTest::addColumn<QString>("secureUser");
        QTest::addColumn<QString>("preferenceUser");
        QTest::addColumn<QString>("securePassword");
        QTest::addColumn<bool>("expectedRemember");
        QTest::addColumn<QString>("expectedUser");
        QTest::addColumn<QString>("expectedPassword");

        QTest::newRow("not remembered") << -1 << "u"
                                        << ""
                                        << "p" << false << ""
                                        << "";
        QTest::newRow("remember false") << 0 << "u"
                                        << ""
                                        << "p" << false << ""
                                        << "";
        // A remember_me stored as the text "true" does not count as remembered; only a stored
        // boolean true does.
        QTest::newRow("remember is a text") << 2 << "u"
                                            << ""
                                            << "p" << false << ""
                                            << "";
        // The secure user name wins over the preference one; the preference value is used only
        // when the secure store has none, as the next row shows.
        QTest::newRow("remembered, secure") << 1 << "u"
                                            << "legacy"
                                            << "p" << true << "u"
                                            << "p";
        QTest::newRow("remembered, legacy user") << 1 << ""
                                                 << "legacy"
                                                 << "p" << true << "legacy"
                                                 << "p";
        QTest::newRow("remembered, empty password") << 1 << "u"
                                                    << ""
                                                    << "" << true << "u"
                                                    << "";
        QTest::newRow("remembered, nothing saved") << 1 << ""
                                                   << ""
                                                   << "" << true << ""
                                                   << "";
    }

    void savedCredentials()
    {
        QFETCH(int, rememberMe);
        QFETCH(QString, secureUser);
        QFETCH(QString, preferenceUser);
        QFETCH(QString, securePassword);
        auto &stores = m_fixture->stores;
        // Writes a boolean for 0 and 1, text for 2, and nothing for -1.
        if (rememberMe == 0 || rememberMe == 1)
            stores.preferences.setBool(QStringLiteral("remember_me"), rememberMe == 1);
        if (rememberMe == 2)
            stores.preferences.setString(QStringLiteral("remember_me"), QStringLiteral("true"));
        // An empty column means "write nothing", so no store ever holds an empty string in these
        // rows.
        if (!secureUser.isEmpty())
            QCoro::waitFor(stores.secure.write(QStringLiteral("saved_username"), secureUser));
        if (!preferenceUser.isEmpty())
            stores.preferences.setString(QStringLiteral("saved_username"), preferenceUser);
        if (!securePassword.isEmpty())
            QCoro::waitFor(stores.secure.write(QStringLiteral("saved_password"), securePassword));
        // Taken just before the call so that, when remember_me is not true, the check below proves
        // no secure read took place.
        const int reads = stores.secure.readCount();

        const SavedCredentials saved = QCoro::waitFor(ApiService::getSavedCredentials());
        QTEST(saved.rememberMe, "expectedRemember");
        QTEST(saved.username, "expectedUser");
        QTEST(saved.password, "expectedPassword");
        if (!saved.rememberMe)
            QCOMPARE(stores.secure.readCount(), reads); // nothing else is read
    }

    void baseUrlIsTheOriginWithApi()
    {
        QCOMPARE(ApiService::baseUrl(), m_fixture->backend.origin() + QStringLiteral("/api"));
        // With no instance set, baseUrl falls back to the built-in origin, still with "/api"
        // appended.
        ApiService::setInstance(nullptr);
        QCOMPARE(ApiService::baseUrl(), QString::fromUtf8(builtin::kBackendOrigin) + QStringLiteral("/api"));
    }

private:
    std::unique_ptr<ApiFixture> m_fixture;
};

QTEST_GUILESS_MAIN(TestApiSession)
#include "tst_api_session.moc"
