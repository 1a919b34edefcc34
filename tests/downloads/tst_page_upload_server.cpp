#include "studio/web/page_upload_server.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

using namespace tamsu;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(tamsu::UploadOutcome)

namespace {

const QByteArray kOrigin = "https://studio.test";
constexpr int kTimeout = 20000;

// A client that writes raw request bytes to the endpoint and collects its answer.
class RawClient {
public:
    explicit RawClient(const QUrl &url)
    {
        m_socket.connectToHost(QHostAddress::LocalHost, quint16(url.port()));
        QObject::connect(&m_socket, &QTcpSocket::readyRead, &m_socket,
                         [this] { answer += m_socket.readAll(); });
        QObject::connect(&m_socket, &QTcpSocket::disconnected, &m_socket, [this] { closed = true; });
    }
    void send(const QByteArray &bytes) { m_socket.write(bytes); }
    void abort() { m_socket.abort(); }
    QByteArray status() const { return answer.left(answer.indexOf("\r\n")); }

    QByteArray answer;
    bool closed = false;

private:
    QTcpSocket m_socket;
};

QByteArray requestHead(const QByteArray &method, const QUrl &url, const QByteArray &fields)
{
    return method + ' ' + url.path().toLatin1() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + fields + "\r\n";
}

// A POST's head announcing `length` bytes of body.
QByteArray postHead(const QUrl &url, qsizetype length)
{
    return requestHead("POST", url,
                       "Origin: " + kOrigin + "\r\nContent-Length: " + QByteArray::number(length) + "\r\n");
}

QByteArray post(const QUrl &url, const QByteArray &body)
{
    return postHead(url, body.size()) + body;
}

} // namespace

class TestPageUploadServer : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<PageUploadServer> m_server;
    std::unique_ptr<QSignalSpy> m_outcomes;

    QString folder() const { return m_root->filePath("Downloads"); }
    QStringList files() const { return QDir(folder()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
    QUrl announce(const QString &name, qint64 size)
    {
        const std::optional<QUrl> url = m_server->announce(UploadSlot{folder(), name, {}, size, kOrigin});
        return url.value_or(QUrl());
    }
    UploadOutcome outcome(int index) const { return m_outcomes->at(index).at(0).value<UploadOutcome>(); }
    QByteArray contentOf(const QString &path) const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

private Q_SLOTS:
    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        m_server = std::make_unique<PageUploadServer>();
        m_outcomes = std::make_unique<QSignalSpy>(m_server.get(), &PageUploadServer::finished);
    }
    void cleanup()
    {
        m_outcomes.reset();
        m_server.reset();
        m_root.reset();
    }

    void announcedUploadIsSavedOnce()
    {
        const QByteArray body(3 * 1024 * 1024 + 5, 'u');
        const QUrl url = announce("picture.png", body.size());
        QCOMPARE(url.host(), "127.0.0.1");
        QCOMPARE(url.path().size(), QByteArray("/download/").size() + 64); // 32 random bytes
        RawClient client(url);
        client.send(post(url, body));
        QTRY_VERIFY_WITH_TIMEOUT(client.closed, kTimeout);
        QCOMPARE(client.status(), "HTTP/1.1 201 Created");
        QVERIFY(client.answer.contains("\r\nAccess-Control-Allow-Origin: https://studio.test\r\n"));
        QTRY_COMPARE_WITH_TIMEOUT(m_outcomes->size(), 1, kTimeout);
        QCOMPARE(outcome(0).error, QString());
        QCOMPARE(outcome(0).path, folder() + "/picture.png");
        QCOMPARE(files(), QStringList{"picture.png"});
        QVERIFY(contentOf(folder() + "/picture.png") == body);

        // The address served its one upload.
        RawClient again(url);
        again.send(post(url, body));
        QTRY_VERIFY_WITH_TIMEOUT(again.closed, kTimeout);
        QCOMPARE(again.status(), "HTTP/1.1 404 Not Found");
        QCOMPARE(files(), QStringList{"picture.png"});
        QCOMPARE(m_outcomes->size(), 1);
    }

    void repeatedLengthIsOneLength_data()
    {
        QTest::addColumn<QByteArray>("lengths");
        QTest::newRow("two fields") << QByteArray("Content-Length: 4\r\nContent-Length: 4\r\n");
        QTest::newRow("a list") << QByteArray("Content-Length: 4 , 4\r\n");
    }
    // The same length sent twice is one length, as HTTP allows.
    void repeatedLengthIsOneLength()
    {
        QFETCH(QByteArray, lengths);
        const QUrl url = announce("a.bin", 4);
        RawClient client(url);
        client.send(requestHead("POST", url, "Origin: " + kOrigin + "\r\n" + lengths) + "body");
        QTRY_VERIFY_WITH_TIMEOUT(client.closed, kTimeout);
        QCOMPARE(client.status(), "HTTP/1.1 201 Created");
        QTRY_COMPARE_WITH_TIMEOUT(m_outcomes->size(), 1, kTimeout);
        QCOMPARE(contentOf(folder() + "/a.bin"), QByteArray("body"));
    }

    void takenNameGetsACounter()
    {
        QVERIFY(QDir().mkpath(folder()));
        QFile existing(folder() + "/a.bin");
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("mine");
        existing.close();
        const QUrl url = announce("a.bin", 3);
        RawClient client(url);
        client.send(post(url, "new"));
        QTRY_COMPARE_WITH_TIMEOUT(m_outcomes->size(), 1, kTimeout);
        QCOMPARE(outcome(0).path, folder() + "/a (1).bin");
        QCOMPARE(contentOf(folder() + "/a.bin"), QByteArray("mine"));
        QCOMPARE(contentOf(folder() + "/a (1).bin"), QByteArray("new"));
    }

    void refusedRequests_data()
    {
        QTest::addColumn<QByteArray>("request"); // "URL" stands for the announced path
        QTest::addColumn<QByteArray>("status");
        const QByteArray length = "Content-Length: 4\r\n";
        QTest::newRow("another token")
            << QByteArray("POST /download/00 HTTP/1.1\r\nOrigin: " + kOrigin + "\r\n" + length + "\r\nbody")
            << QByteArray("404 Not Found");
        QTest::newRow("another origin")
            << "POST URL HTTP/1.1\r\nOrigin: https://evil.test\r\n" + length + "\r\nbody"
            << QByteArray("403 Forbidden");
        QTest::newRow("the origin over plain http")
            << "POST URL HTTP/1.1\r\nOrigin: http://studio.test\r\n" + length + "\r\nbody"
            << QByteArray("403 Forbidden");
        QTest::newRow("no origin") << "POST URL HTTP/1.1\r\n" + length + "\r\nbody"
                                   << QByteArray("403 Forbidden");
        QTest::newRow("another length")
            << "POST URL HTTP/1.1\r\nOrigin: " + kOrigin + "\r\nContent-Length: 3\r\n\r\nbod"
            << QByteArray("400 Bad Request");
        // Which of two lengths frames the body is unknowable: the request is refused.
        QTest::newRow("two lengths") << "POST URL HTTP/1.1\r\nOrigin: " + kOrigin + "\r\n" + length +
                                            "Content-Length: 3\r\n\r\nbody"
                                     << QByteArray("400 Bad Request");
        QTest::newRow("two lengths in one field")
            << "POST URL HTTP/1.1\r\nOrigin: " + kOrigin + "\r\nContent-Length: 4, 3\r\n\r\nbody"
            << QByteArray("400 Bad Request");
        QTest::newRow("chunked") << "POST URL HTTP/1.1\r\nOrigin: " + kOrigin +
                                        "\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nbody\r\n0\r\n\r\n"
                                 << QByteArray("400 Bad Request");
        QTest::newRow("more than its length")
            << "POST URL HTTP/1.1\r\nOrigin: " + kOrigin + "\r\n" + length + "\r\nbodybody"
            << QByteArray("400 Bad Request");
        QTest::newRow("GET") << "GET URL HTTP/1.1\r\nOrigin: " + kOrigin + "\r\n\r\n"
                             << QByteArray("405 Method Not Allowed");
        QTest::newRow("not HTTP") << QByteArray("SSH-2.0-OpenSSH_9.2\r\n\r\n")
                                  << QByteArray("400 Bad Request");
    }
    void refusedRequests()
    {
        // Nothing is written, and the slot stays for the page's own upload.
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, status);
        const QUrl url = announce("a.bin", 4);
        RawClient client(url);
        client.send(QByteArray(request).replace("URL", url.path().toLatin1()));
        QTRY_VERIFY_WITH_TIMEOUT(client.closed, kTimeout);
        QCOMPARE(client.status(), "HTTP/1.1 " + status);
        if (status == "403 Forbidden" || status == "404 Not Found")
            QVERIFY(!client.answer.contains("Access-Control-Allow-Origin"));
        QCOMPARE(files(), QStringList());

        RawClient page(url);
        page.send(post(url, "body"));
        QTRY_COMPARE_WITH_TIMEOUT(m_outcomes->size(), 1, kTimeout);
        QCOMPARE(contentOf(folder() + "/a.bin"), QByteArray("body"));
    }

    void preflightIsAnsweredForTheOriginOnly()
    {
        const QUrl url = announce("a.bin", 4);
        RawClient page(url);
        page.send(
            requestHead("OPTIONS", url,
                        "Origin: " + kOrigin +
                            "\r\nAccess-Control-Request-Method: POST\r\nAccess-Control-Request-Headers: "
                            "content-type\r\n"));
        QTRY_VERIFY_WITH_TIMEOUT(page.closed, kTimeout);
        QCOMPARE(page.status(), "HTTP/1.1 204 No Content");
        QVERIFY(page.answer.contains("\r\nAccess-Control-Allow-Origin: https://studio.test\r\n"));
        QVERIFY(page.answer.contains("\r\nAccess-Control-Allow-Methods: POST\r\n"));

        RawClient other(url);
        other.send(requestHead("OPTIONS", url,
                               "Origin: https://evil.test\r\nAccess-Control-Request-Method: POST\r\n"));
        QTRY_VERIFY_WITH_TIMEOUT(other.closed, kTimeout);
        QCOMPARE(other.status(), "HTTP/1.1 403 Forbidden");
        QVERIFY(!other.answer.contains("Access-Control"));
        QCOMPARE(m_outcomes->size(), 0);
    }

    void fileHasItsNameOnlyWhenWhole()
    {
        const QByteArray body(2 * 1024 * 1024, 'w');
        const QUrl url = announce("whole.bin", body.size());
        RawClient client(url);
        client.send(postHead(url, body.size()) + body.first(body.size() / 2));
        QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(folder() + "/.whole.bin.part").size(), body.size() / 2, kTimeout);
        QCOMPARE(files(), QStringList{".whole.bin.part"});
        client.send(body.sliced(body.size() / 2));
        QTRY_COMPARE_WITH_TIMEOUT(m_outcomes->size(), 1, kTimeout);
        QCOMPARE(files(), QStringList{"whole.bin"});
    }

    void cutUploadLeavesNothing()
    {
        const QByteArray body(2 * 1024 * 1024, 'c');
        const QUrl url = announce("cut.bin", body.size());
        RawClient client(url);
        client.send(postHead(url, body.size()) + body.first(body.size() / 2));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(folder() + "/.cut.bin.part").size() > 0, kTimeout);
        client.abort();
        QTRY_COMPARE_WITH_TIMEOUT(m_outcomes->size(), 1, kTimeout);
        QVERIFY(!outcome(0).error.isEmpty());
        QCOMPARE(outcome(0).path, QString());
        QCOMPARE(files(), QStringList());
    }

    void unusedSlotExpires()
    {
        m_server->setSlotLifetime(200ms);
        const QUrl url = announce("late.bin", 4);
        QTRY_COMPARE_WITH_TIMEOUT(m_outcomes->size(), 1, kTimeout);
        QVERIFY(outcome(0).error.contains("in time"));
        RawClient client(url);
        client.send(post(url, "late"));
        QTRY_VERIFY_WITH_TIMEOUT(client.closed, kTimeout);
        QCOMPARE(client.status(), "HTTP/1.1 404 Not Found");
        QCOMPARE(files(), QStringList());
    }

    void serverGoneMidUploadLeavesNothing()
    {
        const QByteArray body(1024 * 1024, 'g');
        const QUrl url = announce("gone.bin", body.size());
        RawClient client(url);
        client.send(postHead(url, body.size()) + body.first(1000));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(folder() + "/.gone.bin.part"), kTimeout);
        m_outcomes.reset();
        m_server.reset();
        QTRY_COMPARE_WITH_TIMEOUT(files(), QStringList(), kTimeout);
    }
};

QTEST_GUILESS_MAIN(TestPageUploadServer)
#include "tst_page_upload_server.moc"
