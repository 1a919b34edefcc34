// The generic handshake's own names: its refusal and failure types and the server's name in
// its failure texts. What the answer must hold is shown through the relay (tst_relay_socket).
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include "net/web_socket_handshake.h"

#include "support/task_capture.h"

using namespace tamsu;

namespace {

// "refused <status>", "failed: <what>" or "opened".
QCoro::Task<QString> attempt(QUrl url, WebSocketConnectOptions options)
{
    // A refusal and a connect failure each become text, so a single string column can compare
    // every outcome, including success.
    try {
        auto connecting = connectWebSocket(url, options);
        co_await connecting;
        co_return QStringLiteral("opened");
    } catch (const WebSocketRefused &refused) {
        co_return QStringLiteral("refused %1: ").arg(refused.status()) + QString::fromUtf8(refused.what());
    } catch (const WebSocketConnectError &error) {
        co_return QStringLiteral("failed: ") + QString::fromUtf8(error.what());
    }
}

} // namespace

class TestWebSocketHandshake : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void outcomes_data()
    {
        QTest::addColumn<QString>("serverName"); // null: the default
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("refused") << QString()
                                 << QByteArray("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n")
                                 << "refused 403: WebSocketRefused(403)";
        // An SSH banner is not an HTTP answer, so the handshake fails instead of being refused.
        // The failure text names "the server" unless a serverName is given.
        QTest::newRow("not HTTP, default name") << QString() << QByteArray("SSH-2.0-OpenSSH\r\n\r\n")
                                                << "failed: the server's answer is not HTTP/1.1";
        QTest::newRow("not HTTP, named")
            << QStringLiteral("the echo") << QByteArray("SSH-2.0-OpenSSH\r\n\r\n")
            << "failed: the echo's answer is not HTTP/1.1";
    }
    void outcomes()
    {
        QFETCH(QString, serverName);
        QFETCH(QByteArray, answer);
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        QByteArray request;
        // The fake server gathers request bytes until the blank line that ends the HTTP headers,
        // then sends the row's answer.
        connect(&server, &QTcpServer::newConnection, this, [&] {
            QTcpSocket *peer = server.nextPendingConnection();
            // `peer` is copied into the lambda because the outer lambda's locals are gone by the
            // time data arrives. `request` and `answer` are captured by reference and live until
            // outcomes returns.
            connect(peer, &QTcpSocket::readyRead, peer, [&, peer] {
                request += peer->readAll();
                if (request.contains("\r\n\r\n"))
                    peer->write(answer);
            });
        });
        WebSocketConnectOptions options;
        // isNull, not isEmpty, so only rows built with QString() leave the option at its default.
        if (!serverName.isNull())
            options.serverName = serverName;
        // Listening on port 0 lets the system pick a free port, and the URL reads it back from
        // serverPort.
        const QUrl url(QStringLiteral("ws://127.0.0.1:%1/socket").arg(server.serverPort()));
        auto outcome = test::captureResult(attempt(url, options));
        // QTRY_VERIFY keeps the event loop turning until the coroutine finishes. The two
        // dereferences unwrap the capture holder and then its optional.
        QTRY_VERIFY(outcome->has_value());
        QTEST(**outcome, "outcome");
    }
};

QTEST_GUILESS_MAIN(TestWebSocketHandshake)
#include "tst_web_socket_handshake.moc"
