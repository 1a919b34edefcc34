/*
 * Checks DohRequestProxy as it takes intercepted requests to hosts under the problematic domains.
 * It resolves each host through DohResolver against a local DoH peer, writes the HTTP/1.1 request
 * itself to a raw peer, and gives the parsed answer back as a SubstituteResponse, or nullopt so
 * the engine keeps the request. init() builds a fresh DoH peer, resolver and activated proxy for
 * each test from one settings() value, so the resolver and the proxy share the resolver URL and
 * the trusted certificates. Results arrive later: proxy() wraps the task in a shared capture, and
 * tests poll it with QTRY_VERIFY until the outer optional is set. The inner optional then tells a
 * proxied answer from a declined one.
 */
#include "net/doh_resolver.h"
#include "screens/in_app_browser/doh_request_proxy.h"
#include "screens/in_app_browser/proxied_response.h"

#include "support/debug_capture.h"
#include "support/doh_peer.h"
#include "support/fake_host_lookup.h"
#include "support/raw_http_peer.h"
#include "support/task_capture.h"

#include <QTcpSocket>
#include <QTest>

using namespace tamsu;
using namespace std::chrono_literals;

// Registers the optional response type with Qt's meta-type system so Qt can hold it in a QVariant.
Q_DECLARE_METATYPE(std::optional<SubstituteResponse>)

namespace {

using Result = std::optional<SubstituteResponse>;

// The test's stand-in for the problematic domains, reachable by no user setting.
const QString kTestDomain = QStringLiteral("tamsu-test");

} // namespace

// initTestCase() makes the certificates once per run; init() rebuilds the other members before
// every test function and cleanup() destroys them after it.
class TestDohRequestProxy : public QObject {
    Q_OBJECT
private:
    // Local DoH server that records each query it receives in queries. Unless a test calls
    // setAnswer, it resolves hosts to the loopback address the raw peers listen on, as
    // cachesAddressesPerHost shows through dohCache.
    std::unique_ptr<test::DohPeer> m_doh;
    // Names secure.tamsu-test and is trusted through settings(); HTTPS targets that should be
    // accepted present it.
    std::optional<test::TestCertificate> m_hostCertificate;
    // Names a different host and is never added to the trusted list; only the mismatch case uses
    // it.
    std::optional<test::TestCertificate> m_otherCertificate;
    // Fake system lookup shared by every proxy built here: answer decides whether the system finds
    // a host, and asked and timeouts record each call.
    test::FakeHostLookup m_lookup;
    // The proxy keeps this raw pointer, so the resolver must outlive m_proxy; cleanup() keeps that
    // order.
    std::unique_ptr<DohResolver> m_resolver;
    std::unique_ptr<DohRequestProxy> m_proxy;

    // Needs m_doh started and m_hostCertificate made, because it reads the peer's URL and
    // certificate. Trusting both certificates lets TLS succeed to the DoH peer and to a matching
    // HTTPS target.
    NetworkSettings settings() const
    {
        NetworkSettings settings;
        settings.dohResolvers = {m_doh->url("/resolve")};
        settings.problematicDomains = {kTestDomain};
        settings.extraCaCertificates = {m_doh->certificate().certificate, m_hostCertificate->certificate};
        return settings;
    }

    // The returned capture holds nothing until the proxy's task finishes. It then holds a Result
    // that is nullopt when the proxy declined or failed.
    std::shared_ptr<std::optional<Result>> proxy(const QUrl &url, const QByteArray &method = "GET",
                                                 const HttpHeaders &headers = {})
    {
        return test::captureResult(m_proxy->proxyRequest(InterceptedRequest{url, method, headers}));
    }

    static QUrl at(const QString &scheme, const QString &host, quint16 port, const QString &pathAndQuery)
    {
        return QUrl(QStringLiteral("%1://%2:%3%4").arg(scheme, host).arg(port).arg(pathAndQuery));
    }

private Q_SLOTS:
    // Certificate generation can fail and yield an empty optional; QVERIFY then stops the run
    // before any test uses them.
    void initTestCase()
    {
        m_hostCertificate = test::TestCertificate::make({QStringLiteral("DNS:secure.tamsu-test")});
        m_otherCertificate = test::TestCertificate::make({QStringLiteral("DNS:other.tamsu-test")});
        QVERIFY(m_hostCertificate && m_otherCertificate);
    }

    // The DoH peer must be started before settings() reads its URL and certificate. The lookup is
    // reset to drop answer hooks and recordings left by the previous test. activate() is needed
    // because an inactive proxy leaves every request to the engine, as the "proxy off" row shows.
    void init()
    {
        m_doh = std::make_unique<test::DohPeer>();
        QVERIFY(m_doh->start());
        m_lookup = test::FakeHostLookup();
        const NetworkSettings settings = this->settings();
        m_resolver = std::make_unique<DohResolver>(settings.dohResolvers, settings.extraCaCertificates);
        m_proxy = std::make_unique<DohRequestProxy>(settings, m_resolver.get(), m_lookup);
        m_proxy->activate();
    }

    // Torn down in reverse order of building, since the proxy points at the resolver and the
    // resolver talks to the DoH peer.
    void cleanup()
    {
        m_proxy.reset();
        m_resolver.reset();
        m_doh.reset();
    }

    // A host matches when it equals a built-in domain or ends in "." plus one, ignoring case.
    // "notgoogle.com" fails the label boundary and "google.com.evil.example" fails because the
    // domain must end the host.
    void recognisesProblematicHosts_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("problematic");
        QTest::newRow("google domain") << "google.com" << true;
        QTest::newRow("under google") << "lh3.google.com" << true;
        QTest::newRow("api domain") << "fonts.googleapis.com" << true;
        QTest::newRow("user content") << "lh3.googleusercontent.com" << true;
        QTest::newRow("user content anywhere") << "x.usercontent.example" << true;
        QTest::newRow("upper case") << "WWW.GOOGLE.COM" << true;
        QTest::newRow("look-alike") << "notgoogle.com" << false;
        QTest::newRow("google as a label") << "google.com.evil.example" << false;
        QTest::newRow("other") << "example.org" << false;
    }
    void recognisesProblematicHosts()
    {
        QFETCH(QString, host);
        // Checks the built-in list, not the single test domain that settings() puts in.
        QTEST(isProblematicDomain(host, NetworkSettings::builtIn().problematicDomains), "problematic");
    }

    // portFor gives 80 or 443 from the scheme only when the URL names no port.
    void defaultsPorts_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<int>("port");
        QTest::newRow("http") << QUrl("http://a.tamsu-test/x") << 80;
        QTest::newRow("https") << QUrl("https://a.tamsu-test/x") << 443;
        QTest::newRow("http with port") << QUrl("http://a.tamsu-test:8080/x") << 8080;
        QTest::newRow("https with port") << QUrl("https://a.tamsu-test:8443/") << 8443;
    }
    void defaultsPorts()
    {
        QFETCH(QUrl, url);
        QTEST(int(DohRequestProxy::portFor(url)), "port");
    }

    // requestBytes writes the path and query exactly as percent-encoded in the URL and takes Host
    // from the URL host alone, without the port. It writes its own Accept, Accept-Encoding and
    // Connection lines first and then appends the caller's remaining headers in their order.
    void writesRequestByHand()
    {
        // Host, Connection and accept-encoding from the caller are dropped whatever their case,
        // and so is the value containing CR LF. Only Accept and Referer survive, after the fixed
        // lines.
        const HttpHeaders headers{{"Accept", "image/webp"},         {"Host", "evil.example"},
                                  {"Connection", "keep-alive"},     {"accept-encoding", "gzip"},
                                  {"X-Injected", "a\r\nEvil: yes"}, {"Referer", "https://page.example/"}};
        QCOMPARE(DohRequestProxy::requestBytes(
                     {QUrl("http://img.tamsu-test:81/a%20b/c.png?x=1&y=%2F"), "GET", headers}),
                 QByteArray("GET /a%20b/c.png?x=1&y=%2F HTTP/1.1\r\n"
                            "Host: img.tamsu-test\r\n"
                            "Accept: */*\r\n"
                            "Accept-Encoding: identity\r\n"
                            "Connection: close\r\n"
                            "Accept: image/webp\r\n"
                            "Referer: https://page.example/\r\n"
                            "\r\n"));
        // An empty method becomes GET and an empty path becomes "/".
        QCOMPARE(DohRequestProxy::requestBytes({QUrl("https://img.tamsu-test"), {}, {}}),
                 QByteArray(
                     "GET / HTTP/1.1\r\nHost: img.tamsu-test\r\nAccept: */*\r\nAccept-Encoding: identity\r\n"
                     "Connection: close\r\n\r\n"));
    }

    // Three reasons the proxy hands a request back: it is not active, the host is outside the
    // problematic domains, or the system lookup already finds an address.
    void leavesRequestsToTheEngine_data()
    {
        QTest::addColumn<bool>("active");
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("systemResolves");
        QTest::newRow("proxy off") << false << "img.tamsu-test" << false;
        QTest::newRow("host not problematic") << true << "img.example.org" << false;
        QTest::newRow("system resolves it") << true << "img.tamsu-test" << true;
    }
    void leavesRequestsToTheEngine()
    {
        QFETCH(bool, active);
        QFETCH(QString, host);
        QFETCH(bool, systemResolves);
        test::RawHttpPeer target;
        target.answer = "HTTP/1.1 200 OK\r\n\r\nproxied";
        QVERIFY(target.listen());
        // A separate proxy is built so that activation can depend on the row; it still shares
        // m_lookup and the resolver.
        DohRequestProxy proxy(settings(), m_resolver.get(), m_lookup);
        if (active)
            proxy.activate();
        if (systemResolves)
            m_lookup.answer = [](const QString &) { return test::FakeHostLookup::found("127.0.0.1"); };
        // intercepts depends only on activation and the domain. In the "system resolves it" row it
        // is true, and the decline happens later inside proxyRequest.
        QCOMPARE(proxy.intercepts({at("http", host, target.port(), "/"), "GET", {}}),
                 active && host.endsWith(kTestDomain));
        const auto result = test::captureResult(
            proxy.proxyRequest(InterceptedRequest{at("http", host, target.port(), "/"), "GET", {}}));
        QTRY_VERIFY(result->has_value());
        // Declining yields nullopt and sends nothing to the target or to the DoH peer.
        QCOMPARE(result->value(), std::nullopt);
        QVERIFY(target.requests.isEmpty());
        QVERIFY(m_doh->queries.isEmpty());
        // The system lookup is asked with a 500 ms limit before DoH is used.
        if (systemResolves)
            QCOMPARE(m_lookup.timeouts, QList<std::chrono::milliseconds>{500ms});
    }

    // The proxy sends no body, so it takes only requests that have none.
    void takesOnlyBodilessMethods_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<bool>("taken");
        QTest::newRow("GET") << QByteArray("GET") << true;
        QTest::newRow("HEAD") << QByteArray("HEAD") << true;
        // A request with no method counts as GET.
        QTest::newRow("none named") << QByteArray() << true;
        QTest::newRow("POST") << QByteArray("POST") << false;
        QTest::newRow("PUT") << QByteArray("PUT") << false;
        QTest::newRow("OPTIONS") << QByteArray("OPTIONS") << false;
        QTest::newRow("DELETE") << QByteArray("DELETE") << false;
    }
    void takesOnlyBodilessMethods()
    {
        QFETCH(QByteArray, method);
        QFETCH(bool, taken);
        test::RawHttpPeer target;
        target.answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
        QVERIFY(target.listen());
        const QUrl url = at("http", "api.tamsu-test", target.port(), "/echo");
        // The intercepts check and the proxied result agree: POST, PUT, OPTIONS and DELETE are
        // declined without touching the target.
        QCOMPARE(m_proxy->intercepts({url, method, {}}), taken);
        const auto result = proxy(url, method);
        QTRY_VERIFY(result->has_value());
        QCOMPARE(result->value().has_value(), taken);
        QCOMPARE(target.requests.size(), taken ? 1 : 0);
    }

    // Rows with proxied false expect nullopt, so the engine handles the request itself. The rows
    // fix the defaults: text/html when Content-Type is missing and utf-8 when no charset is given.
    void handsOverAnswers_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("proxied");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reason");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("charset");
        QTest::addColumn<QByteArray>("body");
        // The response takes its type without parameters, and its charset falls back to utf-8.
        QTest::newRow("image")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 4\r\n\r\n\x89PNG")
            << true << 200 << QByteArray("OK") << QByteArray("image/png") << QByteArray("utf-8")
            << QByteArray("\x89PNG");
        QTest::newRow("style sheet with charset")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: text/css; charset=ISO-8859-1\r\n\r\nbody{}")
            << true << 200 << QByteArray("OK") << QByteArray("text/css") << QByteArray("ISO-8859-1")
            << QByteArray("body{}");
        QTest::newRow("no content type")
            << QByteArray("HTTP/1.1 200 OK\r\n\r\n<p>hi</p>") << true << 200 << QByteArray("OK")
            << QByteArray("text/html") << QByteArray("utf-8") << QByteArray("<p>hi</p>");
        QTest::newRow("chunked") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                               "3\r\nabc\r\na\r\n0123456789\r\n0\r\n\r\n")
                                 << true << 200 << QByteArray("OK") << QByteArray("text/html")
                                 << QByteArray("utf-8") << QByteArray("abc0123456789");
        // An unreadable status line still yields an answer, with status 500, reason "Unknown" and
        // the body kept.
        QTest::newRow("unreadable status line")
            << QByteArray("garbage\r\nContent-Type: text/plain\r\n\r\nstill") << true << 500
            << QByteArray("Unknown") << QByteArray("text/plain") << QByteArray("utf-8")
            << QByteArray("still");
        QTest::newRow("not found") << QByteArray("HTTP/1.1 404 Not Found\r\n\r\nnope") << true << 404
                                   << QByteArray("Not Found") << QByteArray("text/html")
                                   << QByteArray("utf-8") << QByteArray("nope");
        // A 3xx with Location is declined so the engine follows the redirect; the 304 row shows a
        // 3xx without Location is passed on.
        QTest::newRow("redirect") << QByteArray("HTTP/1.1 302 Found\r\nLocation: https://elsewhere/\r\n\r\n")
                                  << false << 0 << QByteArray() << QByteArray() << QByteArray()
                                  << QByteArray();
        QTest::newRow("3xx without location")
            << QByteArray("HTTP/1.1 304 Not Modified\r\n\r\n") << true << 304 << QByteArray("Not Modified")
            << QByteArray("text/html") << QByteArray("utf-8") << QByteArray();
        QTest::newRow("no bytes") << QByteArray() << false << 0 << QByteArray() << QByteArray()
                                  << QByteArray() << QByteArray();
        QTest::newRow("no header end")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n") << false << 0 << QByteArray()
            << QByteArray() << QByteArray() << QByteArray();
        // Declined because only 5000 of 20026 announced bytes arrive and the peer closes.
        QTest::newRow("body shorter than its Content-Length")
            << (QByteArray(
                    "HTTP/1.1 200 OK\r\nContent-Type: text/javascript\r\nContent-Length: 20026\r\n\r\n") +
                QByteArray(5000, 'j'))
            << false << 0 << QByteArray() << QByteArray() << QByteArray() << QByteArray();
        QTest::newRow("chunked body cut short")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\nonly a bit") << false
            << 0 << QByteArray() << QByteArray() << QByteArray() << QByteArray();
    }
    // Every row sends exactly one request and logs the host with the address DoH gave. Only the
    // proxied rows compare the fields.
    void handsOverAnswers()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, proxied);
        // Captures debug output lines so log text can be checked.
        test::DebugCapture debug;
        test::RawHttpPeer target;
        target.answer = answer;
        QVERIFY(target.listen());
        const auto result = proxy(at("http", "img.tamsu-test", target.port(), "/pic.png?size=2"));
        QTRY_VERIFY(result->has_value());
        QCOMPARE(target.requests.size(), 1);
        QVERIFY(
            target.requests.first().startsWith("GET /pic.png?size=2 HTTP/1.1\r\nHost: img.tamsu-test\r\n"));
        QVERIFY(debug.lines().contains(
            QStringLiteral("[DNS Proxy] Proxying GET img.tamsu-test via IP 127.0.0.1")));
        QCOMPARE(result->value().has_value(), proxied);
        if (!proxied)
            return;
        const SubstituteResponse &response = *result->value();
        QTEST(response.statusCode, "status");
        QTEST(response.reasonPhrase, "reason");
        QTEST(response.contentType, "contentType");
        QTEST(response.contentEncoding, "charset");
        QTEST(response.data, "body");
    }

    // An answer to HEAD announces the length of a body it does not carry.
    void answersHeadWithoutBody()
    {
        test::RawHttpPeer target;
        // The head announces 20026 bytes but none follow; the HEAD exchange must still end with a
        // proxied answer.
        target.answer = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 20026\r\n\r\n";
        QVERIFY(target.listen());
        const auto result = proxy(at("http", "img.tamsu-test", target.port(), "/big.txt"), "HEAD");
        QTRY_VERIFY(result->has_value());
        QVERIFY(target.requests.value(0).startsWith("HEAD /big.txt HTTP/1.1\r\n"));
        QVERIFY(result->value());
        QCOMPARE(result->value()->statusCode, 200);
        // The body stays empty even though Content-Length is set.
        QCOMPARE(result->value()->data, QByteArray());
    }

    void logsRedirectAndResponse()
    {
        test::DebugCapture debug;
        test::RawHttpPeer target;
        // The same peer serves both requests; only its answer changes in between.
        target.answer = "HTTP/1.1 301 Moved\r\nLocation: /new\r\n\r\n";
        QVERIFY(target.listen());
        auto result = proxy(at("http", "a.tamsu-test", target.port(), "/old"));
        QTRY_VERIFY(result->has_value());
        QVERIFY(debug.lines().contains(QStringLiteral("[DNS Proxy] Redirect 301 -> /new")));
        target.answer = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\nhello";
        result = proxy(at("http", "a.tamsu-test", target.port(), "/new"));
        QTRY_VERIFY(result->has_value());
        // The log gives the status, reason, body size and content type: "hello" is 5 bytes.
        QVERIFY(debug.lines().contains(QStringLiteral("[DNS Proxy] Response: 200 OK (5 bytes, text/plain)")));
    }

    void verifiesCertificateAgainstHost_data()
    {
        QTest::addColumn<bool>("matching");
        QTest::newRow("certificate names the host") << true;
        QTest::newRow("certificate names another host") << false;
    }
    // Over HTTPS the target's certificate must be valid for the requested host.
    void verifiesCertificateAgainstHost()
    {
        QFETCH(bool, matching);
        test::DebugCapture debug;
        // Passing a certificate makes the raw peer speak TLS with it.
        test::RawHttpPeer target(matching ? m_hostCertificate : m_otherCertificate);
        target.answer = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\nsecret";
        QVERIFY(target.listen());
        const auto result = proxy(at("https", "secure.tamsu-test", target.port(), "/s"));
        QTRY_VERIFY(result->has_value());
        if (matching) {
            QVERIFY(result->value());
            QCOMPARE(result->value()->data, QByteArray("secret"));
        } else {
            // With the wrong certificate the exchange stops before the request is written, so the
            // target records nothing.
            QCOMPARE(result->value(), std::nullopt);
            QVERIFY(target.requests.isEmpty());
            QVERIFY(debug.anyContains(
                QStringLiteral("[DNS Proxy] Error proxying request to secure.tamsu-test: ")));
        }
    }

    // Three requests to one host cause a single DoH query, with the address kept in dohCache. The
    // system lookup is still asked on every request.
    void cachesAddressesPerHost()
    {
        test::RawHttpPeer target;
        target.answer = "HTTP/1.1 200 OK\r\n\r\nx";
        QVERIFY(target.listen());
        for (int i = 0; i < 3; ++i) {
            const auto result = proxy(at("http", "cdn.tamsu-test", target.port(), "/x"));
            QTRY_VERIFY(result->has_value());
            QVERIFY(result->value());
        }
        QCOMPARE(m_doh->queries.size(), 1);
        QCOMPARE(m_proxy->dohCache().value(QStringLiteral("cdn.tamsu-test")),
                 std::optional<QString>("127.0.0.1"));
        QCOMPARE(m_lookup.asked.size(), 3);
    }

    // A failed resolution leaves a cache entry holding nullopt, but that entry does not stop a
    // later DoH query: the second request asks again and succeeds.
    void asksAgainAfterFailedResolution()
    {
        test::RawHttpPeer target;
        target.answer = "HTTP/1.1 200 OK\r\n\r\nx";
        QVERIFY(target.listen());
        // Status 3 with no Answer list gives no address.
        m_doh->setAnswer(QStringLiteral("/resolve"), {200, R"({"Status":3})", false});
        auto result = proxy(at("http", "gone.tamsu-test", target.port(), "/x"));
        QTRY_VERIFY(result->has_value());
        QCOMPARE(result->value(), std::nullopt);
        QVERIFY(m_proxy->dohCache().contains(QStringLiteral("gone.tamsu-test")));
        QCOMPARE(m_proxy->dohCache().value(QStringLiteral("gone.tamsu-test")), std::nullopt);

        m_doh->setAnswer(
            QStringLiteral("/resolve"),
            test::DohPeer::Answer{200, test::DohPeer::cnameThenA("gone.tamsu-test", "127.0.0.1"), false});
        result = proxy(at("http", "gone.tamsu-test", target.port(), "/x"));
        QTRY_VERIFY(result->has_value());
        QVERIFY(result->value());
        QCOMPARE(m_doh->queries.size(), 2);
    }

    // holdOpen keeps the peer's connection open, so only the exchange time-out or the header-size
    // limit can end the exchange.
    void endsBrokenExchanges_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("holdOpen");
        QTest::addColumn<QString>("error");
        QTest::newRow("never-ending body") << QByteArray("HTTP/1.1 200 OK\r\n\r\nmore and more") << true
                                           << QStringLiteral("no whole answer within 300 ms");
        QTest::newRow("slow header") << QByteArray("HTTP/1.1 200 OK\r\nX-Slow: ") << true
                                     << QStringLiteral("no whole answer within 300 ms");
        // The header grows past kMaxHeaderBlock with no line end, so the size check fails before
        // the time-out.
        QTest::newRow("endless header block")
            << (QByteArray("HTTP/1.1 200 OK\r\nX: ") + QByteArray(kMaxHeaderBlock + 10, 'h')) << true
            << QStringLiteral("header block too large");
    }
    void endsBrokenExchanges()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, holdOpen);
        QFETCH(QString, error);
        test::DebugCapture debug;
        test::RawHttpPeer target;
        target.answer = answer;
        target.holdOpen = holdOpen;
        QVERIFY(target.listen());
        // 300 ms matches the figure in the expected error text.
        m_proxy->setExchangeTimeout(300ms);
        const auto result = proxy(at("http", "slow.tamsu-test", target.port(), "/"));
        QTRY_VERIFY(result->has_value());
        QCOMPARE(result->value(), std::nullopt);
        QVERIFY2(debug.lines().contains(
                     QStringLiteral("[DNS Proxy] Error proxying request to slow.tamsu-test: ") + error),
                 qPrintable(debug.lines().join(u'\n')));
    }

    // The port comes from a peer that stops listening when its scope ends, so connecting to it
    // should be refused.
    void refusedConnectionIsLogged()
    {
        test::DebugCapture debug;
        quint16 closedPort = 0;
        {
            test::RawHttpPeer gone;
            QVERIFY(gone.listen());
            closedPort = gone.port();
        }
        const auto result = proxy(at("http", "down.tamsu-test", closedPort, "/"));
        QTRY_VERIFY(result->has_value());
        QCOMPARE(result->value(), std::nullopt);
        // Only the prefix is checked, since the socket error text after it can vary.
        QVERIFY(debug.anyContains(QStringLiteral("[DNS Proxy] Error proxying request to down.tamsu-test: ")));
    }

    // The default ports for real: only where this test may listen on them.
    void usesDefaultPorts_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<int>("port");
        QTest::newRow("http on 80") << "http" << 80;
        QTest::newRow("https on 443") << "https" << 443;
    }
    // Binding 80 or 443 can fail without privileges or when the port is in use; the test then
    // skips.
    void usesDefaultPorts()
    {
        QFETCH(QString, scheme);
        QFETCH(int, port);
        // TLS with the host certificate for https, plain TCP for http.
        test::RawHttpPeer target(scheme == QLatin1String("https") ? m_hostCertificate : std::nullopt);
        target.answer = "HTTP/1.1 200 OK\r\n\r\ndefault port";
        if (!target.listen(quint16(port)))
            QSKIP("the port is taken or needs privileges here; the port choice is checked by defaultsPorts");
        // The URL has no port, so the proxy must connect on the scheme's default.
        const auto result = test::captureResult(m_proxy->proxyRequest(
            InterceptedRequest{QUrl(scheme + QStringLiteral("://secure.tamsu-test/p")), "GET", {}}));
        QTRY_VERIFY(result->has_value());
        QVERIFY(result->value());
        QCOMPARE(result->value()->data, QByteArray("default port"));
    }
};

// Runs the tests under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestDohRequestProxy)
#include "tst_doh_request_proxy.moc"
