/*
 * Checks DohResolver and the parsing helpers it relies on. parseDohAnswer picks the first A record
 * from a JSON DoH answer, and isDottedQuad accepts only strict IPv4 text. resolve() asks each
 * resolver URL in the given order and falls back to the next when one gives no address. init()
 * starts a fresh DohPeer per test, and the helpers build resolvers that trust only that peer's
 * certificate. Both resolver URLs point at the same peer under different paths, so the recorded
 * queries show which one was asked.
 */
#include "net/doh_resolver.h"

#include "support/debug_capture.h"
#include "support/doh_peer.h"
#include "support/task_capture.h"

#include <QTest>

#include <nlohmann/json.hpp>

using namespace tamsu;
using namespace std::chrono_literals;

class TestDohResolver : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<test::DohPeer> m_peer;

    // The only extra CA certificate is the peer's own, so TLS to the peer succeeds.
    // refusesResolverWithUntrustedCertificate builds one without it.
    std::unique_ptr<DohResolver> resolver(const QList<QUrl> &resolvers)
    {
        return std::make_unique<DohResolver>(resolvers,
                                             QList<QSslCertificate>{m_peer->certificate().certificate});
    }
    // Order matters: /resolve is asked first and /dns-query only when it fails.
    QList<QUrl> bothResolvers() const { return {m_peer->url("/resolve"), m_peer->url("/dns-query")}; }

private Q_SLOTS:
    void init()
    {
        m_peer = std::make_unique<test::DohPeer>();
        QVERIFY(m_peer->start());
    }
    void cleanup() { m_peer.reset(); }

    // address is the data of the first record of type 1. A missing or non-list Answer, or no
    // type-1 record, gives neither an address nor an error. Text that is no JSON object, or a
    // type-1 record whose data is not a dotted quad, sets an error.
    void parsesAnswers_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("failed");
        QTest::newRow("cname then a")
            << test::DohPeer::cnameThenA("x.test", "10.1.2.3") << "10.1.2.3" << false;
        QTest::newRow("first a of two")
            << QByteArray(R"({"Answer":[{"type":1,"data":"1.1.1.1"},{"type":1,"data":"2.2.2.2"}]})")
            << "1.1.1.1" << false;
        QTest::newRow("no answer list") << QByteArray(R"({"Status":3})") << QString() << false;
        QTest::newRow("empty list") << QByteArray(R"({"Answer":[]})") << QString() << false;
        QTest::newRow("answer not a list") << QByteArray(R"({"Answer":{"type":1}})") << QString() << false;
        QTest::newRow("only aaaa") << QByteArray(R"({"Answer":[{"type":28,"data":"::1"}]})") << QString()
                                   << false;
        // A type given as the string "1" is not an A record, so it is skipped without an error.
        QTest::newRow("type as text")
            << QByteArray(R"({"Answer":[{"type":"1","data":"3.3.3.3"}]})") << QString() << false;
        QTest::newRow("not json") << QByteArray("<html>") << QString() << true;
        QTest::newRow("json list") << QByteArray("[1]") << QString() << true;
        QTest::newRow("a record with a name")
            << QByteArray(R"({"Answer":[{"type":1,"data":"evil.example:80/x"}]})") << QString() << true;
        QTest::newRow("a record without data")
            << QByteArray(R"({"Answer":[{"type":1}]})") << QString() << true;
        QTest::newRow("ipv6 in a record")
            << QByteArray(R"({"Answer":[{"type":1,"data":"::1"}]})") << QString() << true;
    }
    void parsesAnswers()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, address);
        QFETCH(bool, failed);
        const DohAnswer answer = parseDohAnswer(body);
        // An empty optional compares equal to an empty string, which folds "no address" into one
        // check.
        QCOMPARE(answer.address.value_or(QString()), address);
        QCOMPARE(!answer.error.isEmpty(), failed);
    }

    // Only four decimal parts of 0 to 255 without leading zeros, blanks or signs are accepted.
    // Short, single-number and hexadecimal forms are refused, and so is a non-ASCII digit.
    void acceptsOnlyPlainDottedQuads_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("plain") << "1.2.3.4" << true;
        QTest::newRow("limits") << "255.255.255.255" << true;
        QTest::newRow("zeros") << "0.0.0.0" << true;
        QTest::newRow("zero parts") << "10.0.0.1" << true;
        QTest::newRow("short form") << "127.1" << false;
        QTest::newRow("one number") << "2130706433" << false;
        QTest::newRow("hexadecimal") << "0x7f.0.0.1" << false;
        QTest::newRow("leading blank") << " 1.2.3.4" << false;
        QTest::newRow("trailing blank") << "1.2.3.4 " << false;
        QTest::newRow("three parts") << "1.2.3" << false;
        QTest::newRow("five parts") << "1.2.3.4.5" << false;
        QTest::newRow("leading zero") << "010.0.0.1" << false;
        QTest::newRow("over 255") << "256.1.1.1" << false;
        QTest::newRow("four digits") << "1000.1.1.1" << false;
        QTest::newRow("empty part") << "1..2.3" << false;
        QTest::newRow("trailing dot") << "1.2.3.4." << false;
        QTest::newRow("sign") << "+1.2.3.4" << false;
        QTest::newRow("other digits") << QString::fromUtf8("\u0661.2.3.4") << false;
        QTest::newRow("empty") << "" << false;
    }
    // The same text is also wrapped in a one-record JSON answer, so parseDohAnswer must agree with
    // isDottedQuad. An accepted text gives an address and no error, and a refused one gives an
    // error.
    void acceptsOnlyPlainDottedQuads()
    {
        QFETCH(QString, text);
        QTEST(isDottedQuad(text), "accepted");
        const nlohmann::json record{{"type", 1}, {"data", text.toStdString()}};
        const nlohmann::json document{{"Answer", nlohmann::json::array({record})}};
        const QByteArray answer = QByteArray::fromStdString(document.dump());
        QFETCH(bool, accepted);
        const DohAnswer parsed = parseDohAnswer(answer);
        QCOMPARE(parsed.address.has_value(), accepted);
        QCOMPARE(parsed.error.isEmpty(), accepted);
    }

    // The peer records each query as path, name, type and Accept type. Only the first resolver is
    // asked when it answers.
    void asksFirstResolverWithJsonQuery()
    {
        test::DebugCapture debug;
        m_peer->address = QStringLiteral("192.0.2.7");
        const auto resolver = this->resolver(bothResolvers());
        const auto result = test::captureResult(resolver->resolve(QStringLiteral("img.example.com")));
        QTRY_VERIFY(result->has_value());
        QCOMPARE(result->value(), std::optional<QString>(QStringLiteral("192.0.2.7")));
        QCOMPARE(m_peer->queries,
                 QStringList{QStringLiteral("/resolve img.example.com A application/dns-json")});
        QVERIFY(debug.lines().contains(QStringLiteral("[DoH] Resolved img.example.com -> 192.0.2.7")));
    }

    // What makes the first resolver give nothing; the second is asked then.
    void fallsBackToSecondResolver_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<QString>("logged");
        QTest::newRow("status 500") << 500 << QByteArray("{}") << false << QString();
        QTest::newRow("wrong json") << 200 << QByteArray("{\"Answer\": [") << false
                                    << QStringLiteral("failed: the answer is no JSON object");
        QTest::newRow("no a record") << 200 << QByteArray(R"({"Answer":[{"type":5,"data":"x."}]})") << false
                                     << QString();
        // silent makes the peer never reply, so the 300 ms time-out set below ends the first
        // attempt.
        QTest::newRow("never answers")
            << 200 << QByteArray() << true << QStringLiteral("failed: no answer within the time-out");
        // kMaxAnswerBytes + 10 bytes go past the length limit on answers.
        QTest::newRow("endless answer") << 200 << QByteArray(DohResolver::kMaxAnswerBytes + 10, ' ') << false
                                        << QStringLiteral("failed: the answer is too long");
    }
    // An empty logged text means the row checks no log line; the fall-back itself is checked for
    // every row.
    void fallsBackToSecondResolver()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, silent);
        QFETCH(QString, logged);
        test::DebugCapture debug;
        m_peer->setAnswer(QStringLiteral("/resolve"), {status, body, silent});
        const auto resolver = this->resolver(bothResolvers());
        // Keeps the "never answers" row short; the expected log text names the time-out.
        resolver->setTimeout(300ms);
        const auto result = test::captureResult(resolver->resolve(QStringLiteral("a.example.com")));
        QTRY_VERIFY(result->has_value());
        QCOMPARE(result->value(), std::optional<QString>(QStringLiteral("127.0.0.1")));
        QCOMPARE(m_peer->queries.size(), 2);
        QVERIFY(m_peer->queries.at(1).startsWith(QStringLiteral("/dns-query a.example.com A")));
        if (!logged.isEmpty()) {
            // The logged provider text is the full query URL with name and type=A appended.
            const QString prefix = QStringLiteral("[DoH] Provider ") + m_peer->url("/resolve").toString() +
                                   QStringLiteral("?name=a.example.com&type=A ");
            QVERIFY2(debug.lines().contains(prefix + logged), qPrintable(debug.lines().join(u'\n')));
        }
    }

    // Both resolvers are asked once each before the result becomes nullopt.
    void givesNothingWhenNoResolverAnswers()
    {
        m_peer->setAnswer(QStringLiteral("/resolve"), {404, "{}", false});
        m_peer->setAnswer(QStringLiteral("/dns-query"), {200, R"({"Status":3})", false});
        const auto resolver = this->resolver(bothResolvers());
        const auto result = test::captureResult(resolver->resolve(QStringLiteral("nowhere.example.com")));
        QTRY_VERIFY(result->has_value());
        QCOMPARE(result->value(), std::nullopt);
        QCOMPARE(m_peer->queries.size(), 2);
    }

    // Without the peer's certificate the TLS handshake fails before any request, so the peer
    // records no query.
    void refusesResolverWithUntrustedCertificate()
    {
        test::DebugCapture debug;
        DohResolver untrusting({m_peer->url("/resolve")}, {});
        const auto result = test::captureResult(untrusting.resolve(QStringLiteral("a.example.com")));
        QTRY_VERIFY(result->has_value());
        QCOMPARE(result->value(), std::nullopt);
        QVERIFY(m_peer->queries.isEmpty());
        QVERIFY(debug.anyContains(QStringLiteral("[DoH] Provider ")));
    }
};

QTEST_GUILESS_MAIN(TestDohResolver)
#include "tst_doh_resolver.moc"
