/*
 * Exercises KeychainSecureStore against the session's Secret Service. Each test builds stores
 * under a fresh random service name, so tests and runs never see each other's entries. Every read,
 * write and remove is a QCoro task that is run to completion with QCoro::waitFor. A debug sink
 * installed for the whole case collects every logged line, so the secret can be shown to be absent
 * from them. The sink that was in place before is restored at the end.
 */
#include "platform/debug_log.h"
#include "platform/keychain_secure_store.h"

#include <QCoro/QCoroTask>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QTest>
#include <QUuid>

using namespace tamsu;

// Runs against the real Secret Service (gnome-keyring in the private D-Bus session that
// the test command starts).
class TestSecureStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        const auto bus = QDBusConnection::sessionBus();
        // Both checks stop the case once, with a hint, instead of letting each test fail on its
        // own without the bus or service.
        QVERIFY2(bus.isConnected(), "no D-Bus session bus: run the tests through scripts/test.sh");
        QVERIFY2(bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")),
                 "no Secret Service on the session bus: run the tests through scripts/test.sh");
        // The sink captures `this`, so cleanupTestCase must restore the previous sink before the
        // object goes away.
        m_previousSink = setDebugSink([this](const QString &line) { m_lines << line; });
    }

    void cleanupTestCase() { setDebugSink(m_previousSink); }

    void readWriteOverwriteRemove()
    {
        KeychainSecureStore store(uniqueService());
        const QString key = QStringLiteral("auth_token");
        // The non-ASCII letter checks that text round-trips through the keychain. The random UUID
        // makes any log line containing the secret attributable to this run alone.
        const QString secret = QStringLiteral("s3cr3t-token-Ω-") + QUuid::createUuid().toString();

        // A new service name starts with no entries, so the first read is nullopt.
        QCOMPARE(QCoro::waitFor(store.read(key)), std::nullopt);
        QVERIFY(QCoro::waitFor(store.write(key, secret)));
        QCOMPARE(QCoro::waitFor(store.read(key)), secret);

        const QString replaced = QStringLiteral("replaced-") + secret;
        QVERIFY(QCoro::waitFor(store.write(key, replaced)));
        QCOMPARE(QCoro::waitFor(store.read(key)), replaced);

        QVERIFY(QCoro::waitFor(store.remove(key)));
        QCOMPARE(QCoro::waitFor(store.read(key)), std::nullopt);
        // Removing what is gone already still succeeds.
        QVERIFY(QCoro::waitFor(store.remove(key)));

        // m_lines holds every line logged since initTestCase, including lines from tests that ran
        // earlier.
        for (const QString &line : std::as_const(m_lines)) {
            QVERIFY2(!line.contains(secret), qPrintable(line));
        }
    }

    void servicesAndKeysAreSeparate()
    {
        KeychainSecureStore first(uniqueService());
        KeychainSecureStore second(uniqueService());
        QVERIFY(QCoro::waitFor(first.write(QStringLiteral("saved_username"), QStringLiteral("asha"))));
        QVERIFY(QCoro::waitFor(first.write(QStringLiteral("saved_password"), QStringLiteral("pw"))));
        // The same key under another service name must read as missing.
        QCOMPARE(QCoro::waitFor(second.read(QStringLiteral("saved_username"))), std::nullopt);
        QCOMPARE(QCoro::waitFor(first.read(QStringLiteral("saved_username"))), QStringLiteral("asha"));
        QCOMPARE(QCoro::waitFor(first.read(QStringLiteral("saved_password"))), QStringLiteral("pw"));
        QVERIFY(QCoro::waitFor(first.remove(QStringLiteral("saved_username"))));
        // Removing one key leaves the other key of the same service intact.
        QCOMPARE(QCoro::waitFor(first.read(QStringLiteral("saved_password"))), QStringLiteral("pw"));
        // The last remove leaves nothing of this service behind in the keychain.
        QVERIFY(QCoro::waitFor(first.remove(QStringLiteral("saved_password"))));
    }

    void instanceIsReplaceable()
    {
        KeychainSecureStore replacement(uniqueService());
        SecureStore::setInstance(&replacement);
        QCOMPARE(&SecureStore::instance(), static_cast<SecureStore *>(&replacement));
        SecureStore::setInstance(nullptr);
        QVERIFY(&SecureStore::instance() != static_cast<SecureStore *>(&replacement));
    }

private:
    // Each call yields a new random suffix, so two stores in one test, such as `first` and
    // `second`, are kept apart.
    static QString uniqueService()
    {
        return QStringLiteral("TAMSU Studio test ") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    }

    QStringList m_lines;
    DebugSink m_previousSink;
};

QTEST_GUILESS_MAIN(TestSecureStore)
#include "tst_secure_store.moc"
