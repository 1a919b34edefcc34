// The request proxy's TLS against the system's certificate store itself: the test runs with
// a store of its own in place of the system's (private namespaces, the machine untouched),
// and the proxy is given no certificates of its own, as in the running program.
#include "net/doh_resolver.h"
#include "screens/in_app_browser/doh_request_proxy.h"

#include "support/debug_capture.h"
#include "support/doh_peer.h"
#include "support/fake_host_lookup.h"
#include "support/private_trust_store.h"
#include "support/raw_http_peer.h"
#include "support/task_capture.h"

#include <QTest>

using namespace tamsu;

class TestDohProxySystemTrust : public QObject {
    Q_OBJECT
private:
    std::optional<test::TestCertificate> m_trusted;
    std::optional<test::TestCertificate> m_untrusted;
    test::PrivateTrustStore m_store;

private Q_SLOTS:
    void initTestCase()
    {
        if (!test::PrivateTrustStore::unavailable().isEmpty())
            QSKIP(qPrintable(QStringLiteral("no private namespaces here: ") +
                             test::PrivateTrustStore::unavailable()));
        m_trusted = test::TestCertificate::make({QStringLiteral("DNS:secure.tamsu-test")});
        m_untrusted = test::TestCertificate::make({QStringLiteral("DNS:secure.tamsu-test")});
        QVERIFY(m_trusted && m_untrusted);
        QString error;
        QVERIFY2(m_store.trustOnly({m_trusted->certificate}, &error), qPrintable(error));
    }

    void verifiesAgainstTheSystemStore_data()
    {
        QTest::addColumn<bool>("systemTrusts");
        QTest::newRow("certificate the system trusts") << true;
        QTest::newRow("certificate nobody trusts") << false;
    }
    void verifiesAgainstTheSystemStore()
    {
        QFETCH(bool, systemTrusts);
        test::DebugCapture debug;
        test::DohPeer doh;
        QVERIFY(doh.start());
        test::RawHttpPeer target(systemTrusts ? m_trusted : m_untrusted);
        target.answer = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 6\r\n\r\nsecret";
        QVERIFY(target.listen());

        NetworkSettings settings;
        settings.dohResolvers = {doh.url(QStringLiteral("/resolve"))};
        settings.problematicDomains = {QStringLiteral("tamsu-test")};
        // Only the resolver is told about its test certificate; the proxy trusts what the system does.
        DohResolver resolver(settings.dohResolvers, {doh.certificate().certificate});
        test::FakeHostLookup lookup;
        DohRequestProxy proxy(settings, &resolver, lookup);
        proxy.activate();
        const QUrl url(QStringLiteral("https://secure.tamsu-test:%1/s").arg(target.port()));
        const auto result = test::captureResult(proxy.proxyRequest(InterceptedRequest{url, "GET", {}}));
        QTRY_VERIFY_WITH_TIMEOUT(result->has_value(), 20000);
        if (systemTrusts) {
            QVERIFY2(result->value(), qPrintable(debug.lines().join(u'\n')));
            QCOMPARE(result->value()->data, QByteArray("secret"));
        } else {
            QCOMPARE(result->value(), std::nullopt);
            QVERIFY(target.requests.isEmpty());
        }
    }
};

int main(int argc, char *argv[])
{
    // Before any thread starts: a process with threads cannot take namespaces of its own.
    tamsu::test::PrivateTrustStore::enter();
    QCoreApplication app(argc, argv);
    TestDohProxySystemTrust test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_doh_proxy_system_trust.moc"
