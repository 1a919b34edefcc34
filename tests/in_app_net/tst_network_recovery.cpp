/*
 * Tests NetworkRecovery against a fake clock, a fake host lookup and a fake web view controller,
 * so timers, system lookups and page loads are observed without a network or a web engine. Each
 * test gets a fresh recovery from init() through build(). It feeds load errors to
 * handleLoadError() and moves the clock forward. It then checks the retry count, the connecting
 * and error flags, the hosts looked up, the loads the controller received and the captured debug
 * lines.
 */
#include "screens/in_app_browser/doh_request_proxy.h"
#include "screens/in_app_browser/network_recovery.h"

#include "config/built_in_settings.h"
#include "support/debug_capture.h"
#include "support/doh_peer.h"
#include "support/fake_clock.h"
#include "support/fake_host_lookup.h"
#include "support/fake_web_view_controller.h"

#include <QSignalSpy>
#include <QTest>

using namespace tamsu;
using namespace std::chrono_literals;

namespace {

// The address the recovery is built with; sub-resource recovery and retry() reload this address
// rather than the one that failed.
const QUrl kFirst(QStringLiteral("https://accounts.example.com/signin"));

// A main-frame or sub-resource error whose description isNetworkError accepts, so recovery starts
// instead of the error view.
LoadError networkError(const QUrl &url, bool mainFrame)
{
    return LoadError{url, mainFrame, QStringLiteral("net::ERR_NAME_NOT_RESOLVED"), -105};
}

} // namespace

class TestNetworkRecovery : public QObject {
    Q_OBJECT
private:
    // The clock, lookup and controller are declared before m_recovery, so member destruction order
    // ends the recovery before the objects it was handed.
    test::FakeClock m_clock;
    test::FakeHostLookup m_lookup;
    test::FakeWebViewController m_controller;
    std::unique_ptr<NetworkRecovery> m_recovery;
    std::unique_ptr<test::DebugCapture> m_debug;

    // Every build names "tamsu-test" as a problematic domain, so the proxy rows can use its hosts.
    // The controller is set right after construction because the reloads go through it.
    void build(const QList<QUrl> &resolvers = {}, const QList<QSslCertificate> &trusted = {})
    {
        NetworkSettings settings;
        settings.dohResolvers = resolvers;
        settings.problematicDomains = {QStringLiteral("tamsu-test")};
        settings.extraCaCertificates = trusted;
        m_recovery = std::make_unique<NetworkRecovery>(kFirst, settings, m_clock, m_lookup);
        m_recovery->setController(&m_controller);
    }

    // Picks the controller's recorded calls that contain "load ", in the order they were made.
    QStringList loads() const { return m_controller.calls.filter(QStringLiteral("load ")); }

private Q_SLOTS:
    void init()
    {
        // A fresh fake drops queued answers, the answer function, recorded hosts and timeouts from
        // the previous test; the clock is not replaced.
        m_lookup = test::FakeHostLookup();
        m_controller.calls.clear();
        // Created before build(), so lines logged from construction on are captured.
        m_debug = std::make_unique<test::DebugCapture>();
        build();
    }
    void cleanup()
    {
        m_recovery.reset();
        m_debug.reset();
    }

    // Matching ignores case and finds the code inside longer text. ERR_CONNECTION_CLOSED and
    // certificate errors are not network errors.
    void recognisesNetworkErrors_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<bool>("network");
        QTest::newRow("name not resolved") << "net::ERR_NAME_NOT_RESOLVED" << true;
        QTest::newRow("disconnected") << "net::ERR_INTERNET_DISCONNECTED" << true;
        QTest::newRow("unreachable") << "net::ERR_ADDRESS_UNREACHABLE" << true;
        QTest::newRow("refused") << "net::ERR_CONNECTION_REFUSED" << true;
        QTest::newRow("timed out") << "net::ERR_CONNECTION_TIMED_OUT" << true;
        QTest::newRow("reset") << "net::ERR_CONNECTION_RESET" << true;
        QTest::newRow("lower case inside text") << "failed: err_connection_reset by peer" << true;
        QTest::newRow("certificate") << "net::ERR_CERT_AUTHORITY_INVALID" << false;
        QTest::newRow("aborted") << "net::ERR_ABORTED" << false;
        QTest::newRow("closed is not reset") << "net::ERR_CONNECTION_CLOSED" << false;
    }
    void recognisesNetworkErrors()
    {
        QFETCH(QString, description);
        QTEST(NetworkRecovery::isNetworkError(description), "network");
    }

    // A main-frame error that is not a network error goes straight to the error view: one
    // loadingChanged(false), no lookup, no attempt counted.
    void otherMainFrameErrorShowsErrorViewAtOnce()
    {
        QSignalSpy loading(m_recovery.get(), &NetworkRecovery::loadingChanged);
        m_recovery->handleLoadError({kFirst, true, QStringLiteral("net::ERR_CERT_DATE_INVALID"), -201});
        QVERIFY(m_recovery->hasError());
        QVERIFY(!m_recovery->isConnecting());
        QCOMPARE(m_recovery->retryCount(), 0);
        QCOMPARE(loading.size(), 1);
        QCOMPARE(loading.first().first().toBool(), false);
        QVERIFY(m_lookup.asked.isEmpty());
        QVERIFY(m_debug->lines().contains(
            QStringLiteral("WebView error: net::ERR_CERT_DATE_INVALID (type: -201) for ") +
            kFirst.toString()));
        QVERIFY(m_debug->lines().contains(QStringLiteral("  isForMainFrame: true")));
    }

    // The queued answers are used in order. At t=0 the lookup finds nothing. At 1s an empty answer
    // comes back without an error and is not logged as a failure. At 2s the host resolves and the
    // failing address is loaded. Each of the three lookups gets a 2000 ms timeout.
    void mainFrameNetworkErrorWaitsForSystemLookupThenReloads()
    {
        const QUrl failing(QStringLiteral("https://www.example.com/page?x=1"));
        m_lookup.queued = {
            test::FakeHostLookup::notFound(), {{}, {}, false}, test::FakeHostLookup::found("10.0.0.9")};
        QSignalSpy loading(m_recovery.get(), &NetworkRecovery::loadingChanged);
        m_recovery->handleLoadError(networkError(failing, true));
        QVERIFY(m_recovery->isConnecting());
        QVERIFY(!m_recovery->hasError());
        QCOMPARE(m_recovery->retryCount(), 1);
        QCOMPARE(loading.size(), 1);
        QCOMPARE(loading.first().first().toBool(), true);
        QCOMPARE(m_lookup.asked, QStringList{QStringLiteral("www.example.com")});

        m_clock.advance(1s);
        QCOMPARE(m_lookup.asked.size(), 2);
        QVERIFY(loads().isEmpty());
        m_clock.advance(1s);
        QCOMPARE(m_lookup.asked.size(), 3);
        QCOMPARE(loads(), QStringList{QStringLiteral("load ") + failing.toString()});
        QCOMPARE(m_lookup.timeouts, QList<std::chrono::milliseconds>(3, 2000ms));
        // The overlay stays until the load stops.
        QVERIFY(m_recovery->isConnecting());

        const QStringList expected{
            QStringLiteral("DNS/Network error - auto retry 1/5"),
            QStringLiteral("[DNS Retry] Waiting for DNS resolution of www.example.com (attempt 1/5)..."),
            QStringLiteral("[DNS Retry] System DNS lookup failed (0/10): Host not found"),
            QStringLiteral("[DNS Retry] System DNS resolved: www.example.com -> 10.0.0.9"),
            QStringLiteral("[DNS Retry] DNS is ready! Loading URL fresh: ") + failing.toString()};
        for (const QString &line : expected)
            QVERIFY2(m_debug->lines().contains(line), qPrintable(line));
        // The empty answer is not logged as a failure.
        QVERIFY(!m_debug->anyContains(QStringLiteral("(1/10)")));

        // Only the load stop clears the overlay and resets the attempt count to 0.
        m_recovery->handleLoadStop();
        QVERIFY(!m_recovery->isConnecting());
        QCOMPARE(m_recovery->retryCount(), 0);
    }

    // The peer serves both resolver paths, and its certificate is passed as trusted. Lookups run
    // at t=0 and then each second, so 9s gives ten failures and no DoH query yet. At 10s DoH is
    // asked once and answers 127.0.0.1. QTRY waits because that reply arrives asynchronously.
    void asksDnsOverHttpsAfterTenFailedLookups()
    {
        test::DohPeer doh;
        QVERIFY(doh.start());
        build({doh.url("/resolve"), doh.url("/dns-query")}, {doh.certificate().certificate});
        m_recovery->handleLoadError(networkError(QUrl("https://blocked.example.net/"), true));
        m_clock.advance(9s);
        QCOMPARE(m_lookup.asked.size(), 10);
        QVERIFY(doh.queries.isEmpty());
        m_clock.advance(1s);
        QTRY_COMPARE(loads(), QStringList{QStringLiteral("load https://blocked.example.net/")});
        QCOMPARE(doh.queries.size(), 1);
        QVERIFY(m_debug->lines().contains(
            QStringLiteral("[DNS Retry] System DNS failed. Trying DNS-over-HTTPS (DoH)...")));
        QVERIFY(m_debug->lines().contains(
            QStringLiteral("[DNS Retry] DoH resolved blocked.example.net -> 127.0.0.1")));
        QVERIFY(m_debug->lines().contains(
            QStringLiteral("[DNS Retry] System DNS lookup failed (9/10): Host not found")));
    }

    // The default fake finds nothing and no DoH resolver is set, so each attempt polls for 10s and
    // then schedules the next. Four full attempts of ten lookups plus the fifth attempt's first
    // lookup give 41. After the fifth attempt's 10s the error view shows and nothing was loaded.
    void fiveAttemptsEndInErrorView()
    {
        QSignalSpy changed(m_recovery.get(), &NetworkRecovery::changed);
        m_recovery->handleLoadError(networkError(QUrl("https://down.example.com/"), true));
        for (int attempt = 1; attempt < NetworkRecovery::kMaxAttempts; ++attempt) {
            QCOMPARE(m_recovery->retryCount(), attempt);
            m_clock.advance(10s); // ten lookups, a second apart; nothing through DoH
            QCOMPARE(m_recovery->retryCount(), attempt + 1);
            QVERIFY(m_debug->lines().contains(
                QStringLiteral("[DNS Retry] Scheduling retry %1/5...").arg(attempt + 1)));
            QVERIFY(m_recovery->isConnecting());
            m_clock.advance(2s);
        }
        QCOMPARE(m_lookup.asked.size(), 10 * (NetworkRecovery::kMaxAttempts - 1) + 1);
        m_clock.advance(10s);
        QVERIFY(m_recovery->hasError());
        QVERIFY(!m_recovery->isConnecting());
        QCOMPARE(m_recovery->retryCount(), 5);
        QVERIFY(loads().isEmpty());
        QVERIFY(m_debug->lines().contains(
            QStringLiteral("[DNS Retry] DNS still not available after polling + DoH")));
        // All 50 lookups were made and no timer remains, so polling does not go on after the error
        // view.
        m_clock.advance(60s);
        QCOMPARE(m_lookup.asked.size(), 10 * NetworkRecovery::kMaxAttempts);
        QCOMPARE(m_clock.pendingTimers(), 0);
    }

    // The controller's current address differs from kFirst, yet kFirst is reloaded. Its host is
    // looked up only once 2000 ms have passed: nothing at 1999 ms, then at 2000 ms.
    void subResourceFailureReloadsFirstAddressLater()
    {
        m_controller.setUrl(QUrl("https://accounts.example.com/elsewhere"));
        m_lookup.answer = [](const QString &) { return test::FakeHostLookup::found("10.0.0.1"); };
        m_recovery->handleLoadError(networkError(QUrl("https://img.example.org/a.png"), false));
        QCOMPARE(m_recovery->retryCount(), 1);
        QVERIFY(m_recovery->isConnecting());
        QVERIFY(m_lookup.asked.isEmpty());
        m_clock.advance(1999ms);
        QVERIFY(m_lookup.asked.isEmpty());
        m_clock.advance(1ms);
        QCOMPARE(m_lookup.asked, QStringList{kFirst.host()});
        QCOMPARE(loads(), QStringList{QStringLiteral("load ") + kFirst.toString()});
        QVERIFY(m_debug->lines().contains(
            QStringLiteral("[DNS] Sub-resource DNS error for: https://img.example.org/a.png")));
        QVERIFY(m_debug->lines().contains(
            QStringLiteral("[DNS] Reloading main frame with DNS proxy active (attempt 1)")));
    }

    // Five sub-resource errors use up every attempt. A sixth counts nothing, adds no timer and
    // shows no error view. A main-frame network error then goes straight to the error view.
    void usedAttemptsStopFurtherRecovery()
    {
        for (int i = 0; i < NetworkRecovery::kMaxAttempts; ++i)
            m_recovery->handleLoadError(networkError(QUrl("https://img.example.org/a.png"), false));
        QCOMPARE(m_recovery->retryCount(), 5);
        const int timers = m_clock.pendingTimers();
        m_recovery->handleLoadError(networkError(QUrl("https://img.example.org/b.png"), false));
        QCOMPARE(m_recovery->retryCount(), 5);
        QCOMPARE(m_clock.pendingTimers(), timers);
        QVERIFY(!m_recovery->hasError());
        m_recovery->handleLoadError(networkError(kFirst, true));
        QVERIFY(m_recovery->hasError());
        QVERIFY(!m_recovery->isConnecting());
    }

    // The proxy turns on only for a network error on a host under a problematic domain. The
    // main-frame row uses a timeout rather than a name error.
    void switchesProxyOnForProblematicHosts_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<bool>("mainFrame");
        QTest::addColumn<QString>("description");
        QTest::addColumn<bool>("active");
        QTest::addColumn<QString>("logged");
        QTest::newRow("sub-resource of problematic host")
            << QUrl("https://img.tamsu-test/a.png") << false << "net::ERR_NAME_NOT_RESOLVED" << true
            << "[DNS Proxy] ACTIVATED — ISP DNS cannot resolve img.tamsu-test";
        QTest::newRow("main frame of problematic host")
            << QUrl("https://www.tamsu-test/") << true << "net::ERR_CONNECTION_TIMED_OUT" << true
            << "[DNS Proxy] ACTIVATED from main frame error for www.tamsu-test";
        QTest::newRow("sub-resource of other host") << QUrl("https://img.example.org/a.png") << false
                                                    << "net::ERR_NAME_NOT_RESOLVED" << false << QString();
        QTest::newRow("no network error")
            << QUrl("https://img.tamsu-test/a.png") << false << "net::ERR_FAILED" << false << QString();
    }
    void switchesProxyOnForProblematicHosts()
    {
        QFETCH(QUrl, url);
        QFETCH(bool, mainFrame);
        QFETCH(QString, description);
        QFETCH(bool, active);
        QFETCH(QString, logged);
        m_recovery->handleLoadError({url, mainFrame, description, -105});
        QCOMPARE(m_recovery->dnsProxyActive(), active);
        // Once active, the proxy takes a GET to a different host of the same problematic domain,
        // not just the host that failed.
        QCOMPARE(m_recovery->proxy().intercepts({QUrl("https://other.tamsu-test/x.js"), "GET", {}}), active);
        if (!logged.isEmpty())
            QVERIFY2(m_debug->lines().contains(logged), qPrintable(m_debug->lines().join(u'\n')));
        // The note about future requests is logged only for sub-resource activation.
        if (active && !mainFrame)
            QVERIFY(m_debug->lines().contains(QStringLiteral(
                "[DNS Proxy] Future requests to problematic domains will be proxied via DoH")));
        // ERR_FAILED is no network error, so no attempt is counted.
        if (description == QLatin1String("net::ERR_FAILED"))
            QCOMPARE(m_recovery->retryCount(), 0);
    }

    // An ERR_FAILED on the main frame shows the error view. retry() then resets the count to 0,
    // shows the overlay and loads kFirst instead of x.example.com.
    void retryStartsAgainFromFirstAddress()
    {
        m_recovery->handleLoadError(
            {QUrl("https://x.example.com/"), true, QStringLiteral("net::ERR_FAILED"), -2});
        QVERIFY(m_recovery->hasError());
        m_lookup.answer = [](const QString &) { return test::FakeHostLookup::found("10.0.0.1"); };
        QSignalSpy loading(m_recovery.get(), &NetworkRecovery::loadingChanged);
        m_recovery->retry();
        QVERIFY(!m_recovery->hasError());
        QVERIFY(m_recovery->isConnecting());
        QCOMPARE(m_recovery->retryCount(), 0);
        QCOMPARE(loading.size(), 1);
        QCOMPARE(loads(), QStringList{QStringLiteral("load ") + kFirst.toString()});
    }

    // With no host in the failing address, the built-in accounts host is polled instead.
    void unreadableAddressWaitsForAccountsHost()
    {
        m_recovery->handleLoadError(networkError(QUrl(), true));
        QCOMPARE(m_lookup.asked, QStringList{QString::fromUtf8(builtin::kGoogleAccountsHost)});
    }

    // The main-frame error starts polling after its first lookup, and the sub-resource error adds
    // a delayed reload. Once the recovery is destroyed neither fires: one lookup and no load after
    // 120s.
    void closedScreenEndsWaitingWithoutEffect()
    {
        m_recovery->handleLoadError(networkError(QUrl("https://gone.example.com/"), true));
        m_recovery->handleLoadError(networkError(QUrl("https://img.example.org/a.png"), false));
        m_recovery.reset();
        m_clock.advance(120s);
        QVERIFY(loads().isEmpty());
        QCOMPARE(m_lookup.asked.size(), 1);
    }
};

// Runs without a GUI application. The moc include is needed because the Q_OBJECT class is defined
// in this .cpp file.
QTEST_GUILESS_MAIN(TestNetworkRecovery)
#include "tst_network_recovery.moc"
