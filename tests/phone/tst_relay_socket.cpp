// Qt's headers come first: moc cannot read the standard library's <concepts> before them.
#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>
#include <QtEndian>

#include "net/web_socket_connection.h"
#include "studio/phone/relay.h"

#include "support/built_path.h"
#include "support/fake_clock.h"
#include "support/scoped_env.h"
#include "support/task_capture.h"
#include "support/web_socket_client_frames.h"

using namespace tamsu;
using tamsu::test::ClientFrame;
using tamsu::test::takeClientFrames;
using namespace std::chrono_literals;

namespace {

// What one connection attempt came to.
struct Outcome {
    // Set only when the upgrade succeeded; both catch branches of attempt leave it null.
    std::shared_ptr<WebSocketConnection> socket;
    // The HTTP status carried by a RelayRefused. It is empty when the attempt opened or failed in
    // another way.
    std::optional<int> refused;
    // The what() text of a RelayConnectError, converted from std::string. It is empty both on
    // success and on a refusal, which is how answers() tells a refusal apart from every other
    // failure.
    QString error;
};

// Runs connectRelaySocket to its end and folds its three ways of finishing into one Outcome, so a
// test can poll a captured result instead of catching exceptions. Exceptions of any other type are
// not caught here and leave the task.
QCoro::Task<Outcome> attempt(QUrl url, RelayConnectOptions options)
{
    try {
        auto connecting = connectRelaySocket(url, options);
        std::shared_ptr<WebSocketConnection> socket = co_await connecting;
        co_return Outcome{socket, std::nullopt, {}};
    } catch (const RelayRefused &refused) {
        // A refusal sets only the status. socket stays null and error stays empty.
        co_return Outcome{nullptr, refused.status(), {}};
    } catch (const RelayConnectError &error) {
        co_return Outcome{nullptr, std::nullopt, QString::fromStdString(error.what())};
    }
}

// Joins the built test data folder, given by test::builtPath for TAMSU_PHONE_TEST_DATA, with a
// file name: "relay_cert.pem" becomes that folder, a slash and the name.
QString dataFile(const QString &name)
{
    return test::builtPath(TAMSU_PHONE_TEST_DATA) + u'/' + name;
}

// Loads the PEM certificate that the TLS echo server presents and that tlsIsVerified adds as a
// trusted CA.
QSslCertificate relayCertificate()
{
    QFile file(dataFile(QStringLiteral("relay_cert.pem")));
    file.open(QIODevice::ReadOnly);
    return QSslCertificate(&file, QSsl::Pem);
}

// Server-side TLS for EchoServer in SecureMode: the test certificate together with its RSA private
// key, on top of Qt's default configuration.
QSslConfiguration relayServerTls()
{
    QFile file(dataFile(QStringLiteral("relay_key.pem")));
    file.open(QIODevice::ReadOnly);
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(relayCertificate());
    config.setPrivateKey(QSslKey(&file, QSsl::Rsa, QSsl::Pem));
    // The server asks no certificate of the client, so only the client's check of the server is
    // under test.
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    return config;
}

// A hand-driven server: it records what the client sends and answers what the test says.
class RawPeer : public QObject {
public:
    // Listens on localhost port 0 so the system picks a free port. url() reads the chosen port
    // back through serverPort().
    RawPeer()
    {
        server.listen(QHostAddress::LocalHost, 0);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            // Takes every pending connection. connections counts them, so a test can prove that no
            // second connection was made, for example to a redirect target. socket keeps the
            // latest one.
            while (QTcpSocket *next = server.nextPendingConnection()) {
                ++connections;
                socket = next;
                // Appends raw bytes as they arrive. received first holds the HTTP request head;
                // after acceptUpgrade trims that head, it holds only the client's WebSocket
                // frames.
                connect(next, &QTcpSocket::readyRead, this, [this, next] { received += next->readAll(); });
            }
        });
    }
    // The scheme is the test's choice. For example, "wss" against this plain TCP server starts a
    // TLS handshake that the peer never completes, which is the "TLS never starts" row.
    QUrl url(const QString &scheme = QStringLiteral("ws")) const
    {
        return QUrl(scheme + QStringLiteral("://127.0.0.1:") + QString::number(server.serverPort()) +
                    QStringLiteral("/ws/room?role=pc&token=t"));
    }
    // True once the blank line that ends the request head has arrived.
    bool hasHead() const { return received.contains("\r\n\r\n"); }
    // The Sec-WebSocket-Key value from the request head, cut at the CRLF. It is empty while the
    // head lacks that field.
    QByteArray key() const
    {
        static const QRegularExpression s_key(QStringLiteral("Sec-WebSocket-Key: ([^\\r]*)\\r\\n"));
        return s_key.match(QString::fromLatin1(received)).captured(1).toLatin1();
    }
    // Answers with a 101 and the accept value computed from the request's key, then drops the
    // request head from received so that only frames remain for takeClientFrames. Call it only
    // after hasHead(): without a head, indexOf gives -1 and the first three bytes would be cut
    // instead.
    void acceptUpgrade()
    {
        answer("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
               "Sec-WebSocket-Accept: " +
               webSocketAccept(key()) + "\r\n\r\n");
        // The +4 also removes the CRLF pair itself. With the blank line starting at index 200,
        // bytes 0 to 203 go.
        received.remove(0, received.indexOf("\r\n\r\n") + 4);
    }
    // Writes to the most recently accepted socket, which must exist by then.
    void answer(const QByteArray &bytes) { socket->write(bytes); }

    QTcpServer server;
    // A QPointer, so it reads as null if the socket object is destroyed.
    QPointer<QTcpSocket> socket;
    QByteArray received;
    int connections = 0;
};

// A Qt WebSocket server that sends back what it receives.
class EchoServer : public QObject {
public:
    // In SecureMode the server presents the test certificate and url() yields wss; in
    // NonSecureMode it yields ws.
    explicit EchoServer(QWebSocketServer::SslMode mode = QWebSocketServer::NonSecureMode)
        : server(QStringLiteral("echo"), mode)
    {
        if (mode == QWebSocketServer::SecureMode)
            server.setSslConfiguration(relayServerTls());
        server.listen(QHostAddress::LocalHost, 0);
        connect(&server, &QWebSocketServer::newConnection, this, [this] {
            QWebSocket *peer = server.nextPendingConnection();
            // Handed over without a parent: the peers go with this server.
            peer->setParent(this);
            // peers keeps the server-side sockets in arrival order, so tests act as the server
            // through first() or last().
            peers.append(peer);
            // Each echo uses the peer as its context, so it stops when that peer is destroyed.
            // Text goes back as text and binary as binary, which echoThroughQtServer checks
            // through the binary flag.
            connect(peer, &QWebSocket::textMessageReceived, peer,
                    [peer](const QString &text) { peer->sendTextMessage(text); });
            connect(peer, &QWebSocket::binaryMessageReceived, peer,
                    [peer](const QByteArray &data) { peer->sendBinaryMessage(data); });
        });
    }
    // host lets a test dial the same server by another name, such as localhost, to check that TLS
    // matches the certificate's name.
    QUrl url(const QString &host = QStringLiteral("127.0.0.1")) const
    {
        const QString scheme = server.secureMode() == QWebSocketServer::SecureMode ? QStringLiteral("wss")
                                                                                   : QStringLiteral("ws");
        return QUrl(scheme + QStringLiteral("://") + host + QLatin1Char(':') +
                    QString::number(server.serverPort()) + QStringLiteral("/ws/room?role=pc"));
    }

    QWebSocketServer server;
    QList<QPointer<QWebSocket>> peers;
};

// Connects and waits up to 10 s. It returns null on timeout or failure and logs the error text, so
// that a failed QVERIFY(socket) can be traced.
std::shared_ptr<WebSocketConnection> open(const QUrl &url, RelayConnectOptions options = {})
{
    // outcome is read as a pointer to an optional that stays empty until the task has finished,
    // which is what the poll below waits for.
    auto outcome = test::captureResult(attempt(url, options));
    if (!QTest::qWaitFor([&] { return outcome->has_value(); }, 10000))
        return nullptr;
    if (!(*outcome)->error.isEmpty())
        qWarning() << "connect failed:" << (*outcome)->error;
    return (*outcome)->socket;
}

// Connects to a raw peer that accepts the upgrade.
std::shared_ptr<WebSocketConnection> openThrough(RawPeer &peer)
{
    // A RawPeer never answers by itself, so the steps are in order: wait for the request head,
    // answer the upgrade, then wait for the client to finish.
    auto outcome = test::captureResult(attempt(peer.url(), {}));
    // The head must be in first, because acceptUpgrade reads the key from it.
    if (!QTest::qWaitFor([&] { return peer.hasHead(); }, 10000))
        return nullptr;
    peer.acceptUpgrade();
    if (!QTest::qWaitFor([&] { return outcome->has_value(); }, 10000))
        return nullptr;
    return (*outcome)->socket;
}

} // namespace

// Tests relay addressing and the client side of the WebSocket: handshake, answers, framing,
// timeouts, TLS and closing. They run against a hand-driven RawPeer or a Qt EchoServer.
class TestRelaySocket : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row gives a TAMSU_RELAY base and a token, and the URLs expected for room R. The socket
    // URL swaps http(s) for ws(s), keeps the host and any explicit port, drops user, query and
    // fragment, and percent-encodes the token. The page URL appends /r/R to the base text
    // unchanged, as the fifth row shows.
    void addressing_data()
    {
        QTest::addColumn<QByteArray>("base");
        QTest::addColumn<QString>("token"); // null: none
        QTest::addColumn<QString>("socketUrl");
        QTest::addColumn<QString>("pageUrl");
        QTest::newRow("https with a path, no port")
            << QByteArray("https://relay.example.com/x") << QStringLiteral("tok")
            << "wss://relay.example.com/ws/R?role=pc&token=tok"
            << "https://relay.example.com/x/r/R";
        // The explicit port survives into both URLs, and http maps to ws.
        QTest::newRow("http with a port") << QByteArray("http://127.0.0.1:8787") << QStringLiteral("tok")
                                          << "ws://127.0.0.1:8787/ws/R?role=pc&token=tok"
                                          << "http://127.0.0.1:8787/r/R";
        QTest::newRow("explicit default port and a trailing slash")
            << QByteArray("https://relay.example.com:443/") << QStringLiteral("tok")
            << "wss://relay.example.com:443/ws/R?role=pc&token=tok"
            << "https://relay.example.com:443/r/R";
        // Every reserved character is percent-encoded, including the space as %20, + as %2B and %
        // itself as %25.
        QTest::newRow("reserved characters in the token")
            << QByteArray("https://relay.example.com") << QStringLiteral("a b&c=d+e/f?g#h%i")
            << "wss://relay.example.com/ws/R?role=pc&token=a%20b%26c%3Dd%2Be%2Ff%3Fg%23h%25i"
            << "https://relay.example.com/r/R";
        // Only the socket URL drops these parts. The page URL keeps the base text as given and
        // appends /r/R even after the fragment.
        QTest::newRow("user, query and fragment of the base are dropped")
            << QByteArray("https://u:p@relay.example.com/x?q=1#f") << QStringLiteral("tok")
            << "wss://relay.example.com/ws/R?role=pc&token=tok"
            << "https://u:p@relay.example.com/x?q=1#f/r/R";
        // With no token, the query carries only role=pc.
        QTest::newRow("no token") << QByteArray("https://relay.example.com") << QString()
                                  << "wss://relay.example.com/ws/R?role=pc"
                                  << "https://relay.example.com/r/R";
    }
    // TAMSU_RELAY is set only for the test's scope, and relaySocketUri and phonePageUrl read the
    // base from it. A null token column becomes nullopt, which leaves out the token parameter.
    void addressing()
    {
        QFETCH(QByteArray, base);
        QFETCH(QString, token);
        QFETCH(QString, socketUrl);
        QFETCH(QString, pageUrl);
        test::ScopedEnv relay("TAMSU_RELAY", base);
        // FullyEncoded shows the exact percent-encoding sent on the wire.
        QCOMPARE(relaySocketUri(QStringLiteral("R"), QStringLiteral("pc"),
                                token.isNull() ? std::nullopt : std::optional<QString>(token))
                     .toString(QUrl::FullyEncoded),
                 socketUrl);
        QCOMPARE(phonePageUrl(QStringLiteral("R")), pageUrl);
    }

    // Room ids must be 32 lowercase hex digits, and two calls in a row must differ.
    void roomIds()
    {
        const QString first = newRoomId();
        const QString second = newRoomId();
        static const QRegularExpression s_hex(QStringLiteral("^[0-9a-f]{32}$"));
        QVERIFY(s_hex.match(first).hasMatch());
        QVERIFY(s_hex.match(second).hasMatch());
        QVERIFY(first != second);
    }

    void acceptValue()
    {
        // The example of RFC 6455 1.3.
        QCOMPARE(webSocketAccept("dGhlIHNhbXBsZSBub25jZQ=="), QByteArray("s3pPLMBiTxaQ9kYGzzhZRbK+xOo="));
    }

    // Compares the request head byte for byte: the request line with its path and query still
    // percent-encoded, then Host with the port, connection and upgrade in lower case, version 13
    // and the key. No other field is allowed.
    void requestCarriesExactlyTheUpgradeFields()
    {
        RawPeer peer;
        const QUrl url(
            QStringLiteral("ws://127.0.0.1:%1/ws/R?role=pc&token=a%20b%26c").arg(peer.server.serverPort()));
        auto outcome = test::captureResult(attempt(url, {}));
        QTRY_VERIFY(peer.hasHead());
        // head stops before the blank line, so the expected text ends with the key and no CRLF.
        const QByteArray head = peer.received.left(peer.received.indexOf("\r\n\r\n"));
        const QByteArray key = peer.key();
        QCOMPARE(head, "GET /ws/R?role=pc&token=a%20b%26c HTTP/1.1\r\n"
                       "Host: 127.0.0.1:" +
                           QByteArray::number(peer.server.serverPort()) +
                           "\r\n"
                           "connection: Upgrade\r\n"
                           "upgrade: websocket\r\n"
                           "Sec-WebSocket-Version: 13\r\n"
                           "Sec-WebSocket-Key: " +
                           key);
        // 24 Base64 characters decode to 16 bytes, the length the key must have.
        QCOMPARE(key.size(), 24);
        QCOMPARE(QByteArray::fromBase64(key).size(), 16);
        peer.acceptUpgrade();
        QTRY_VERIFY(outcome->has_value());
        QVERIFY((*outcome)->socket);

        // Every attempt draws a new key.
        RawPeer second;
        // The second attempt is never answered; only its key is compared with the first one.
        auto again = test::captureResult(attempt(second.url(), {}));
        QTRY_VERIFY(second.hasHead());
        QVERIFY(second.key() != key);
    }

    // Rows of answers that open, answers that fail with a given error text, and non-101 statuses,
    // which become RelayRefused with that status. Field names match in any case, blanks around the
    // accept value are ignored and Connection tokens may span lines. A repeated accept fails all
    // the same.
    void answers_data()
    {
        QTest::addColumn<QByteArray>("answer"); // "{ACCEPT}" stands for the right accept value
        QTest::addColumn<bool>("opens");
        QTest::addColumn<int>("refused");
        QTest::addColumn<QString>("error"); // of an answer that neither opens nor refuses
        const QByteArray upgrade =
            "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n";
        const QString noAccept = QStringLiteral("the relay's Sec-WebSocket-Accept does not match the key");
        QTest::newRow("matching accept") << upgrade + "Sec-WebSocket-Accept: {ACCEPT}\r\n\r\n"
                                         << true << 0 << QString();
        QTest::newRow("accept with blanks around it")
            << upgrade + "Sec-WebSocket-Accept:   {ACCEPT}  \r\n\r\n"
            << true << 0 << QString();
        QTest::newRow("field names in other cases")
            << QByteArray("HTTP/1.1 101 X\r\nUPGRADE: WebSocket\r\nconnection: keep-alive, Upgrade\r\n"
                          "sec-websocket-accept: {ACCEPT}\r\n\r\n")
            << true << 0 << QString();
        QTest::newRow("connection tokens on two lines")
            << QByteArray("HTTP/1.1 101 X\r\nUpgrade: websocket\r\nConnection: keep-alive\r\n"
                          "Connection: Upgrade\r\nSec-WebSocket-Accept: {ACCEPT}\r\n\r\n")
            << true << 0 << QString();
        // This is the accept value for another key (the one in acceptValue), so it cannot match
        // the key drawn at random for this request.
        QTest::newRow("accept mismatch")
            << upgrade + "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n"
            << false << 0 << noAccept;
        QTest::newRow("accept repeated")
            << upgrade + "Sec-WebSocket-Accept: {ACCEPT}\r\nSec-WebSocket-Accept: {ACCEPT}\r\n\r\n"
            << false << 0 << noAccept;
        // The head ends with no accept field at all.
        QTest::newRow("accept missing") << upgrade + "\r\n" << false << 0 << noAccept;
        QTest::newRow("no upgrade field")
            << QByteArray("HTTP/1.1 101 OK\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: {ACCEPT}\r\n\r\n")
            << false << 0 << QStringLiteral("the relay's answer does not upgrade to a WebSocket");
        QTest::newRow("connection not upgraded")
            << QByteArray("HTTP/1.1 101 OK\r\nUpgrade: websocket\r\nConnection: keep-alive\r\n"
                          "Sec-WebSocket-Accept: {ACCEPT}\r\n\r\n")
            << false << 0 << QStringLiteral("the relay's answer does not upgrade the connection");
        // The client asked for no extension, so an answer that picks one is rejected.
        QTest::newRow("extension not asked for")
            << upgrade +
                   "Sec-WebSocket-Accept: {ACCEPT}\r\nSec-WebSocket-Extensions: permessage-deflate\r\n\r\n"
            << false << 0
            << QStringLiteral("the relay chose an extension or a subprotocol that was not asked for");
        // A redirect counts as a refusal; its body is framed by Content-Length.
        QTest::newRow("302 redirect") << QByteArray("HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:9/\r\n"
                                                    "Content-Length: 5\r\n\r\nmoved")
                                      << false << 302 << QString();
        // A 401 whose body comes chunked still gives RelayRefused(401).
        QTest::newRow("401 chunked body")
            << QByteArray(
                   "HTTP/1.1 401 Unauthorized\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nnope\r\n0\r\n\r\n")
            << false << 401 << QString();
        // With no body length, the body ends only when the peer closes, and answers() closes the
        // peer for this row.
        QTest::newRow("503 without a body length, then closed")
            << QByteArray("HTTP/1.1 503 Busy\r\n\r\nlater") << false << 503 << QString();
        QTest::newRow("not HTTP") << QByteArray("220 smtp.example.com ESMTP\r\n\r\n") << false << 0
                                  << QStringLiteral("the relay's answer is not HTTP/1.1");
        // The head grows past 17 KiB before its blank line, and the client fails with the too-long
        // error.
        QTest::newRow("head too long") << QByteArray("HTTP/1.1 101 OK\r\n") + QByteArray("X-Pad: ") +
                                              QByteArray(17 * 1024, 'a') + "\r\n\r\n"
                                       << false << 0 << QStringLiteral("the relay's answer head is too long");
    }
    // {ACCEPT} is replaced with the right value for this request's key, so rows can mix right and
    // wrong values.
    void answers()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, opens);
        QFETCH(int, refused);
        QFETCH(QString, error);
        RawPeer peer;
        auto outcome = test::captureResult(attempt(peer.url(), {}));
        QTRY_VERIFY(peer.hasHead());
        peer.answer(QByteArray(answer).replace("{ACCEPT}", webSocketAccept(peer.key())));
        // The 503 row has no body length, so closing the TCP connection is what ends its body.
        if (answer.startsWith("HTTP/1.1 503"))
            peer.socket->disconnectFromHost();
        QTRY_VERIFY(outcome->has_value());
        QCOMPARE(bool((*outcome)->socket), opens);
        QCOMPARE((*outcome)->refused.value_or(0), refused);
        if (!opens && !refused)
            QVERIFY(!(*outcome)->error.isEmpty());
        QCOMPARE((*outcome)->error, error);
        // Exactly one connection: no answer makes the client retry or go elsewhere.
        QCOMPARE(peer.connections, 1);
    }

    // Frames the server sends in the same packet as its 101 answer belong to the WebSocket.
    void framesRightAfterTheAnswerReachTheConnection()
    {
        RawPeer peer;
        auto outcome = test::captureResult(attempt(peer.url(), {}));
        QTRY_VERIFY(peer.hasHead());
        // The 101 head and two frames go out in one write. The text frame "first" and a binary
        // frame of two bytes come right after the blank line, and the client must hand them to its
        // WebSocket reader rather than drop them with the head.
        peer.answer("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                    "Sec-WebSocket-Accept: " +
                    webSocketAccept(peer.key()) + "\r\n\r\n" + QByteArray("\x81\x05", 2) + "first" +
                    QByteArray("\x82\x02\x00\x01", 4));
        QTRY_VERIFY(outcome->has_value());
        const std::shared_ptr<WebSocketConnection> socket = (*outcome)->socket;
        QVERIFY(socket);
        // next() is awaited once for each message, in arrival order.
        auto text = test::captureResult(socket->next());
        QTRY_VERIFY(text->has_value());
        QVERIFY(text->value().has_value());
        QCOMPARE(text->value()->text, QStringLiteral("first"));
        auto binary = test::captureResult(socket->next());
        QTRY_VERIFY(binary->has_value());
        QVERIFY(binary->value().has_value());
        QCOMPARE(binary->value()->data, QByteArray("\x00\x01", 2));
    }

    // Location points at a second live peer. After a short wait, that peer must still have had no
    // connection.
    void redirectIsNotFollowed()
    {
        RawPeer peer;
        RawPeer elsewhere;
        auto outcome = test::captureResult(attempt(peer.url(), {}));
        QTRY_VERIFY(peer.hasHead());
        peer.answer("HTTP/1.1 302 Found\r\nLocation: " + elsewhere.url().toEncoded() +
                    "\r\nContent-Length: 0\r\n\r\n");
        QTRY_VERIFY(outcome->has_value());
        QCOMPARE((*outcome)->refused.value_or(0), 302);
        // The text of RelayRefused names its status.
        QCOMPARE(RelayRefused(302).text(), QStringLiteral("RelayRefused(302)"));
        // The real wait gives a followed redirect time to show up before connections is checked.
        QTest::qWait(50);
        QCOMPARE(elsewhere.connections, 0);
    }

    // Each row stalls the handshake at a different step. refused is the status expected when the
    // status line has already arrived.
    void waitsEndAfterTwentySeconds_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("refused");
        // A wss URL against the plain TCP peer: the TLS handshake never completes.
        QTest::newRow("TLS never starts") << "wss" << QByteArray() << 0;
        QTest::newRow("no answer head") << "ws" << QByteArray() << 0;
        // Only part of the status line arrives.
        QTest::newRow("answer head one piece at a time") << "ws" << QByteArray("HTTP/1.1 101 Swi") << 0;
        // The status is known, but only 11 of the 100 body bytes come. The attempt waits until the
        // deadline and then still reports 401.
        QTest::newRow("refusal body never ends")
            << "ws" << QByteArray("HTTP/1.1 401 No\r\nContent-Length: 100\r\n\r\nfirst bytes") << 401;
    }
    // The deadline runs on the FakeClock passed in the options, so the test moves time by hand.
    // After 19 s the attempt is still pending; one more second ends it.
    void waitsEndAfterTwentySeconds()
    {
        QFETCH(QString, scheme);
        QFETCH(QByteArray, answer);
        QFETCH(int, refused);
        test::FakeClock clock;
        RawPeer peer;
        RelayConnectOptions options;
        options.clock = &clock;
        auto outcome = test::captureResult(attempt(peer.url(scheme), options));
        QTRY_VERIFY(peer.socket);
        if (scheme == QLatin1String("ws")) {
            QTRY_VERIFY(peer.hasHead());
            peer.answer(answer);
        }
        // Short real waits let the socket events run before and after each clock step, so the
        // stall is in place before time moves.
        QTest::qWait(50);
        clock.advance(19s);
        QTest::qWait(50);
        QVERIFY(!outcome->has_value());
        clock.advance(1s);
        QTRY_VERIFY(outcome->has_value());
        QVERIFY(!(*outcome)->socket);
        QCOMPARE((*outcome)->refused.value_or(0), refused);
        // Without a status, the error text must say that it timed out.
        if (!refused)
            QVERIFY2((*outcome)->error.contains(QLatin1String("timed out")), qPrintable((*outcome)->error));
    }

    // Listening and then closing finds a port that was free a moment ago, so the connect is
    // refused. That counts as a connect error, not as a RelayRefused.
    void connectionRefused()
    {
        QTcpServer closed;
        closed.listen(QHostAddress::LocalHost, 0);
        const quint16 port = closed.serverPort();
        closed.close();
        auto outcome =
            test::captureResult(attempt(QUrl(QStringLiteral("ws://127.0.0.1:%1/ws/R").arg(port)), {}));
        QTRY_VERIFY(outcome->has_value());
        QVERIFY(!(*outcome)->socket);
        QVERIFY(!(*outcome)->refused);
        QVERIFY((*outcome)->error.contains(QLatin1String("refused"), Qt::CaseInsensitive));
    }

    void tlsIsVerified()
    {
        EchoServer echo(QWebSocketServer::SecureMode);

        // The system's trust store does not know the test certificate.
        auto untrusted = test::captureResult(attempt(echo.url(), {}));
        QTRY_VERIFY(untrusted->has_value());
        QVERIFY(!(*untrusted)->socket);
        QVERIFY(!(*untrusted)->refused);

        // Trusted, but made for 127.0.0.1, not for the name dialled.
        RelayConnectOptions trusting;
        // The client's TLS settings come from options.tls: here Qt's defaults plus the test
        // certificate as a CA.
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificate(relayCertificate());
        trusting.tls = tls;
        auto wrongName = test::captureResult(attempt(echo.url(QStringLiteral("localhost")), trusting));
        QTRY_VERIFY(wrongName->has_value());
        QVERIFY(!(*wrongName)->socket);

        const std::shared_ptr<WebSocketConnection> socket = open(echo.url(), trusting);
        QVERIFY(socket);
        QVERIFY(socket->sendText(QStringLiteral("over TLS")));
        auto message = test::captureResult(socket->next());
        QTRY_VERIFY(message->has_value());
        QVERIFY(message->value().has_value());
        QCOMPARE(message->value()->text, QStringLiteral("over TLS"));
    }

    // Sizes on both sides of WebSocket's length forms: 125 fits the short length, 126 and 65535
    // the 16-bit one, and from 65536 the 64-bit one. The last row makes the server fragment its
    // reply into 1000-byte frames, which the client must join.
    void echoThroughQtServer_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("serverFrameSize");
        QTest::newRow("empty") << 0 << 0;
        QTest::newRow("125") << 125 << 0;
        QTest::newRow("126") << 126 << 0;
        QTest::newRow("65535") << 65535 << 0;
        QTest::newRow("65536") << 65536 << 0;
        QTest::newRow("one frame of 262144") << 262144 << 0;
        QTest::newRow("1 MiB in fragments of 1000") << 1024 * 1024 << 1000;
    }
    void echoThroughQtServer()
    {
        QFETCH(int, size);
        QFETCH(int, serverFrameSize);
        EchoServer echo;
        const std::shared_ptr<WebSocketConnection> socket = open(echo.url());
        QVERIFY(socket);
        QTRY_COMPARE(echo.peers.size(), 1);
        // Set only after the peer exists, so that only the server's replies are fragmented.
        if (serverFrameSize)
            echo.peers.first()->setOutgoingFrameSize(serverFrameSize);
        QByteArray data(size, Qt::Uninitialized);
        for (int i = 0; i < size; ++i)
            data[i] = char(i * 31 + 7);
        // The accented letters and the snowman check UTF-8 both ways. The text grows with size:
        // 262144 adds 65536 letters after the prefix.
        const QString text = QStringLiteral("\u00e9t\u00e9 \u2603 ") + QString(size / 4, QLatin1Char('t'));

        // Binary goes first, then text, and the echoes must come back in that order.
        QVERIFY(socket->sendBinary(data));
        QVERIFY(socket->sendText(text));
        auto binary = test::captureResult(socket->next());
        QTRY_VERIFY(binary->has_value());
        QVERIFY(binary->value().has_value());
        QVERIFY(binary->value()->binary);
        QCOMPARE(binary->value()->data, data);
        auto textual = test::captureResult(socket->next());
        QTRY_VERIFY(textual->has_value());
        QVERIFY(textual->value().has_value());
        QVERIFY(!textual->value()->binary);
        QCOMPARE(textual->value()->text, text);
    }

    // Two equal texts must go out as masked frames with different masking keys.
    void framesAreMaskedWithFreshKeys()
    {
        RawPeer peer;
        const std::shared_ptr<WebSocketConnection> socket = openThrough(peer);
        QVERIFY(socket);
        QVERIFY(socket->sendText(QStringLiteral("same words")));
        QVERIFY(socket->sendText(QStringLiteral("same words")));
        QList<ClientFrame> frames;
        // frames gathers what each poll parses from received until both frames are in.
        QTRY_VERIFY((frames += takeClientFrames(peer.received)).size() == 2);
        QVERIFY(frames[0].masked && frames[1].masked);
        QCOMPARE(frames[0].payload, QByteArray("same words"));
        QCOMPARE(frames[1].payload, QByteArray("same words"));
        QVERIFY(frames[0].key != frames[1].key);
    }

    // Bad input from the server. Protocol faults get a close frame with 1002 or 1007 and a
    // recorded failure. A close that arrives between fragments ends reading without a fault and is
    // answered with 1001. A frame cut short by the TCP close gets no close frame and no fault.
    void serverFrames_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("closeCode"); // what the client answers; 0: nothing
        QTest::addColumn<bool>("fault");
        QTest::newRow("reserved bits") << QByteArray("\xC1\x01x", 3) << 1002 << true;
        QTest::newRow("masked from the server")
            << QByteArray("\x81\x81\x01\x02\x03\x04\x60", 7) << 1002 << true;
        QTest::newRow("bad UTF-8") << QByteArray("\x81\x02\xC0\xAF", 4) << 1007 << true;
        QTest::newRow("close inside a fragmented message") << QByteArray("\x01\x01"
                                                                         "a\x88\x02\x03\xE9",
                                                                         8)
                                                           << 1001 << false;
        QTest::newRow("cut in the middle of a frame")
            << QByteArray("\x82\x7E\x01\x00partial", 11) << 0 << false;
    }
    // next() starts before the bytes arrive, so it is the waiting read that the input ends, with
    // no message. Afterwards the client can send nothing.
    void serverFrames()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, closeCode);
        QFETCH(bool, fault);
        RawPeer peer;
        const std::shared_ptr<WebSocketConnection> socket = openThrough(peer);
        QVERIFY(socket);

        auto message = test::captureResult(socket->next());
        peer.answer(bytes);
        // The cut-frame row needs the TCP close to end it; every other row ends through its
        // frames.
        if (closeCode == 0)
            peer.socket->disconnectFromHost();
        QTRY_VERIFY(message->has_value());
        QVERIFY(!message->value().has_value());
        QCOMPARE(socket->failure().has_value(), fault);
        QVERIFY(!socket->canSend());
        if (closeCode) {
            QList<ClientFrame> frames;
            QTRY_VERIFY((frames += takeClientFrames(peer.received)).size() == 1);
            QCOMPARE(frames[0].opcode, quint8(0x8));
            QVERIFY(frames[0].masked);
            // The close payload starts with the code as a big-endian 16-bit number.
            QCOMPARE(int(qFromBigEndian<quint16>(frames[0].payload.constData())), closeCode);
        }
        // The client ends the TCP connection after its close frame.
        QTRY_COMPARE(peer.socket->state(), QAbstractSocket::UnconnectedState);
    }

    // Pings are not messages: the read that waits stays pending while the client answers.
    // QWebSocket's pong signal carries the payload as its second argument.
    void pingIsAnsweredWithItsPayload()
    {
        EchoServer echo;
        const std::shared_ptr<WebSocketConnection> socket = open(echo.url());
        QVERIFY(socket);
        QTRY_COMPARE(echo.peers.size(), 1);
        auto reading = test::captureResult(socket->next());
        QSignalSpy pong(echo.peers.first(), &QWebSocket::pong);
        echo.peers.first()->ping("are you there");
        QTRY_COMPARE(pong.size(), 1);
        QCOMPARE(pong.first().at(1).toByteArray(), QByteArray("are you there"));
        QVERIFY(!reading->has_value());
        // Closing ends the read that waits, with no message.
        const auto closed = test::captureDone(socket->close());
        QTRY_VERIFY(*closed);
        QTRY_VERIFY(reading->has_value());
        QVERIFY(!reading->value().has_value());
    }

    // Each block opens a new connection to the same server, so peers grows to 1 and then to 2.
    void closingHandshakes()
    {
        EchoServer echo;
        // The server closes: the client answers and reading ends without a fault.
        {
            const std::shared_ptr<WebSocketConnection> socket = open(echo.url());
            QVERIFY(socket);
            QTRY_COMPARE(echo.peers.size(), 1);
            auto reading = test::captureResult(socket->next());
            QSignalSpy gone(echo.peers.first(), &QWebSocket::disconnected);
            // The server closes with code 1001 (going away).
            echo.peers.first()->close(QWebSocketProtocol::CloseCodeGoingAway);
            QTRY_VERIFY(reading->has_value());
            QVERIFY(!reading->value().has_value());
            QVERIFY(!socket->failure());
            QTRY_COMPARE(gone.size(), 1);
        }
        // The client closes: the server sees code 1000 and close() completes.
        {
            const std::shared_ptr<WebSocketConnection> socket = open(echo.url());
            QVERIFY(socket);
            QTRY_COMPARE(echo.peers.size(), 2);
            // A QPointer, because the server-side socket may be destroyed once it is gone.
            QPointer<QWebSocket> server = echo.peers.last();
            QSignalSpy gone(server, &QWebSocket::disconnected);
            auto reading = test::captureResult(socket->next());
            auto closing = test::captureDone(socket->close());
            QTRY_VERIFY(*closing);
            QTRY_COMPARE(gone.size(), 1);
            // 1000 is the normal close code.
            QCOMPARE(server->closeCode(), QWebSocketProtocol::CloseCodeNormal);
            QTRY_VERIFY(reading->has_value());
            QVERIFY(!reading->value().has_value());
            // After close(), sends fail.
            QVERIFY(!socket->sendText(QStringLiteral("too late")));
        }
    }

    // A 20 MB text arrives between two 256 KiB binaries, followed by a short text. The long
    // message is reported as skipped with empty text, the others are read whole, and the
    // connection stays open both ways.
    void overLongMessageIsSkippedAndTheConnectionStays()
    {
        EchoServer echo;
        const std::shared_ptr<WebSocketConnection> socket = open(echo.url());
        QVERIFY(socket);
        QTRY_COMPARE(echo.peers.size(), 1);
        QPointer<QWebSocket> server = echo.peers.first();
        QSignalSpy gone(server, &QWebSocket::disconnected);
        // A file's frames with a 20 MB text message of a type nobody knows between them, the way
        // Qt sends it: in fragments.
        const QByteArray chunk(262144, 'c');
        const QString unknown = QStringLiteral("{\"type\":\"novel\",\"pad\":\"") +
                                QString(20 * 1024 * 1024, QLatin1Char('x')) + QStringLiteral("\"}");
        server->sendBinaryMessage(chunk);
        server->sendTextMessage(unknown);
        server->sendBinaryMessage(chunk);
        server->sendTextMessage(QStringLiteral("after"));

        QStringList seen;
        while (seen.size() < 4) {
            auto reading = test::captureResult(socket->next());
            // The 20 s timeout leaves time for the long message to stream past.
            QTRY_VERIFY_WITH_TIMEOUT(reading->has_value(), 20000);
            QVERIFY2(reading->value().has_value(), qPrintable(socket->failure().value_or(QString())));
            const WebSocketMessage &message = *reading->value();
            // Each entry reads "read" or "skipped", then the kind, then the length, for example
            // "read:binary:262144".
            seen << QStringLiteral("%1:%2:%3")
                        .arg(message.skipped ? "skipped" : "read", message.binary ? "binary" : "text")
                        .arg(message.binary ? message.data.size() : message.text.size());
        }
        QCOMPARE(seen,
                 (QStringList{"read:binary:262144", "skipped:text:0", "read:binary:262144", "read:text:5"}));
        // Never more than the limit and one read's worth of bytes (256 KiB), however long the message.
        QVERIFY2(socket->peakHeldBytes() <= WebSocketReader::kDefaultMaxMessage + 256 * 1024 + 10,
                 qPrintable(QString::number(socket->peakHeldBytes())));
        QVERIFY(!socket->failure());
        QVERIFY(socket->canSend());
        QCOMPARE(gone.size(), 0);
        // Still talking both ways.
        QVERIFY(socket->sendText(QStringLiteral("still here")));
        auto echoed = test::captureResult(socket->next());
        QTRY_VERIFY(echoed->has_value());
        QVERIFY(echoed->value().has_value());
        QCOMPARE(echoed->value()->text, QStringLiteral("still here"));
    }
};

// A main without GUI: these tests create no widgets.
QTEST_GUILESS_MAIN(TestRelaySocket)
#include "tst_relay_socket.moc"
