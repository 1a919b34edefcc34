#include "services/api_service.h"
#include "services/http_api_client.h"
#include "support/debug_capture.h"
#include "support/flooding_peer.h"
#include "support/memory_stores.h"
#include "support/raw_http_peer.h"
#include "support/task_capture.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <tuple>

using namespace tamsu;
using namespace tamsu::test;
using namespace std::chrono_literals;

namespace {

// The call limit the tests give the client: short, so a test waits for it rather than for the
// program's own.
constexpr std::chrono::milliseconds kCallLimit{700};

enum class Peer { EndlessHeaders, TricklingHeaders, TricklingBody };
enum class Call { CheckSession, Login, Notifications, UpdateProfile };

// Starts writing `piece` to the socket every few milliseconds, for as long as it is open.
void keepWriting(QTcpSocket *socket, QByteArray piece)
{
    auto *timer = new QTimer(socket);
    QObject::connect(timer, &QTimer::timeout, socket, [socket, piece] { socket->write(piece); });
    timer->start(5);
}

QByteArray fillerHeaders(int lines)
{
    QByteArray block;
    for (int line = 0; line < lines; ++line)
        block += "X-Filler-" + QByteArray::number(line) + ": " + QByteArray(2000, 'a') + "\r\n";
    return block;
}

// Runs one call and answers its failure message, or nothing when it succeeded.
QCoro::Task<std::optional<QString>> failureOf(Call call)
{
    switch (call) {
    case Call::CheckSession: {
        auto checking = ApiService::checkSession();
        const CheckSessionResult result = co_await checking;
        if (result.success || result.invalidSession)
            co_return std::nullopt;
        co_return result.message;
    }
    case Call::Login: {
        auto signing = ApiService::login(QStringLiteral("asha"), QStringLiteral("pa55word"));
        const LoginResult result = co_await signing;
        co_return result.success ? std::nullopt : std::optional<QString>(result.message);
    }
    case Call::Notifications: {
        DebugCapture debug;
        auto fetching = ApiService::getNotifications();
        const NotificationsResult result = co_await fetching;
        if (result.success || !result.items.empty() || debug.lines().size() != 1)
            co_return std::nullopt;
        QString line = debug.lines().first();
        co_return line.replace(QLatin1String("Error fetching notifications: "),
                               QLatin1String("Network error: "));
    }
    case Call::UpdateProfile: {
        auto saving = ApiService::updateProfile(QStringLiteral("Asha"), ProfileUpdate{});
        const UpdateProfileResult result = co_await saving;
        co_return result.success ? std::nullopt : std::optional<QString>(result.message);
    }
    }
    co_return std::nullopt;
}

} // namespace

Q_DECLARE_METATYPE(Peer)
Q_DECLARE_METATYPE(Call)

// A backend that never ends its reply, or that sends a header block too large, against the real
// client over HTTP: every call still ends, with its failure result, by its limit.
class TestApiEndlessReplies : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        m_stores = std::make_unique<ScopedMemoryStores>();
        QCoro::waitFor(m_stores->secure.write(QStringLiteral("auth_token"), QStringLiteral("t0ken")));
        m_peer = std::make_unique<RawHttpPeer>();
        QVERIFY(m_peer->listen());
        ApiTimeouts timeouts;
        timeouts.call = kCallLimit;
        m_client = std::make_unique<HttpApiClient>(QStringLiteral("http://127.0.0.1:%1").arg(m_peer->port()),
                                                   timeouts);
        ApiService::setInstance(m_client.get());
    }
    void cleanup()
    {
        ApiService::setInstance(nullptr);
        m_client.reset();
        m_peer.reset();
        m_stores.reset();
    }

    void endlessReplyEndsByTheCallLimit_data()
    {
        QTest::addColumn<Peer>("peer");
        QTest::addColumn<Call>("call");
        QTest::addColumn<QString>("failure");
        const QString late = QStringLiteral("Network error: no reply within 700 ms");
        const QString large = QStringLiteral("Network error: the reply's headers are larger than 64 KiB");
        for (const auto &[peerName, peer, failure] :
             {std::tuple{"endless headers", Peer::EndlessHeaders, large},
              std::tuple{"trickling headers", Peer::TricklingHeaders, late},
              std::tuple{"trickling body", Peer::TricklingBody, late}}) {
            for (const auto &[callName, call] :
                 {std::pair{"checkSession", Call::CheckSession}, std::pair{"login", Call::Login},
                  std::pair{"getNotifications", Call::Notifications},
                  std::pair{"updateProfile", Call::UpdateProfile}}) {
                QTest::addRow("%s, %s", peerName, callName) << peer << call << failure;
            }
        }
    }

    // Header lines that never end, or a body that comes a byte at a time for ever: the call
    // gives up with its network-error result (the notifications call, whose own time-out is
    // longer, with its failure map and log line) once the header block passes its bound, or
    // else at its limit, and the program closes the connection then.
    void endlessReplyEndsByTheCallLimit()
    {
        QFETCH(Peer, peer);
        QFETCH(Call, call);
        QFETCH(QString, failure);
        m_peer->holdOpen = true;
        if (peer == Peer::EndlessHeaders) {
            m_peer->answer = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
            m_peer->onRequest = [](QTcpSocket *socket) { keepWriting(socket, fillerHeaders(4)); };
        } else if (peer == Peer::TricklingHeaders) {
            m_peer->answer = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nX-Slow: ";
            m_peer->onRequest = [](QTcpSocket *socket) { keepWriting(socket, "a"); };
        } else {
            m_peer->answer = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                             "Content-Length: 1000000000\r\n\r\n{\"success\": true, \"message\": \"";
            m_peer->onRequest = [](QTcpSocket *socket) { keepWriting(socket, "a"); };
        }
        QElapsedTimer clock;
        clock.start();
        const auto result = captureResult(failureOf(call));
        QTRY_VERIFY_WITH_TIMEOUT(result->has_value(), 30000);
        if (peer != Peer::EndlessHeaders)
            QVERIFY(clock.elapsed() >= kCallLimit.count());
        QCOMPARE(m_peer->requests.size(), 1);
        QVERIFY(result->value().has_value());
        QCOMPARE(*result->value(), failure);
        // The exchange is over on the wire too: the program closed its connection.
        QTRY_COMPARE_WITH_TIMEOUT(m_peer->openConnections(), 0, 10000);
    }

    // Header lines as fast as the connection takes them, from a peer in a thread of its own:
    // the call fails as soon as the block passes its bound, long before its limit, and the
    // program closes the connection then. The peer got no more into the connection than the
    // socket buffers hold, so the program held no more than that either.
    void floodOfHeaderLinesEndsAtItsBound()
    {
        FloodingPeer peer;
        QVERIFY(peer.port() != 0);
        ApiTimeouts timeouts;
        timeouts.call = std::chrono::minutes(10);
        HttpApiClient client(QStringLiteral("http://127.0.0.1:%1").arg(peer.port()), timeouts);
        ApiService::setInstance(&client);
        const auto failure = captureResult(failureOf(Call::CheckSession));
        QTRY_VERIFY_WITH_TIMEOUT(failure->has_value(), 30000);
        QVERIFY(peer.requested());
        QVERIFY(failure->value().has_value());
        QCOMPARE(*failure->value(),
                 QStringLiteral("Network error: the reply's headers are larger than 64 KiB"));
        QTRY_VERIFY_WITH_TIMEOUT(peer.sawClose(), 30000);
        QVERIFY2(peer.bytesSent() < 32 * 1024 * 1024, qPrintable(QString::number(peer.bytesSent())));
        ApiService::setInstance(m_client.get());
    }

    void headerBlockSize_data()
    {
        QTest::addColumn<int>("fillerLines");
        QTest::addColumn<QString>("failure");
        QTest::newRow("8 KiB") << 4 << QString();
        QTest::newRow("just under the cap") << 31 << QString();
        QTest::newRow("over the cap")
            << 34 << QStringLiteral("Network error: the reply's headers are larger than 64 KiB");
    }

    // A header block that ends is read up to 64 KiB; a larger one is refused, whatever follows.
    void headerBlockSize()
    {
        QFETCH(int, fillerLines);
        QFETCH(QString, failure);
        const QByteArray body = R"({"success": true, "message": "Session valid"})";
        m_peer->answer = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n" +
                         fillerHeaders(fillerLines) + "Content-Length: " + QByteArray::number(body.size()) +
                         "\r\n\r\n" + body;
        const CheckSessionResult result = QCoro::waitFor(ApiService::checkSession());
        if (failure.isEmpty()) {
            QVERIFY2(result.success, qPrintable(result.message));
            QCOMPARE(result.message, QStringLiteral("Session valid"));
        } else {
            QVERIFY(!result.success);
            QVERIFY(!result.invalidSession);
            QCOMPARE(result.message, failure);
        }
    }

private:
    std::unique_ptr<ScopedMemoryStores> m_stores;
    std::unique_ptr<RawHttpPeer> m_peer;
    std::unique_ptr<HttpApiClient> m_client;
};

QTEST_GUILESS_MAIN(TestApiEndlessReplies)
#include "tst_api_endless_replies.moc"
