/*
 * Tests PageUploadServer end to end over loopback TCP. A slot is announced for a folder, a name, a
 * size and an origin and yields a one-use URL, and raw HTTP clients then post to it. Every test
 * gets a fresh temporary folder, server and spy on `finished()` from `init()`. `cleanup()` tears
 * them down with the spy first, the server next and the folder last. RawClient speaks through
 * QTcpSocket and records the answer and the disconnect. EndlessBody uses a nonblocking POSIX
 * socket so it can keep sending after the server stops reading. Cases cover a single save, name
 * clashes, refusals, CORS preflight, partial files, expiry, slow or idle connections and a bounded
 * drain.
 */
#include "studio/web/page_upload_server.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <memory>
#include <vector>

using namespace tamsu;
using namespace std::chrono_literals;

// Registering UploadOutcome lets the QVariant arguments that QSignalSpy records be converted back
// with `value<>()`.
Q_DECLARE_METATYPE(tamsu::UploadOutcome)

namespace {

// The origin every slot is announced for; a request's Origin must match it exactly, scheme
// included.
const QByteArray kOrigin = "https://studio.test";
// Milliseconds each QTRY wait may spin the event loop.
constexpr int kTimeout = 20000;
// The number of idle connections opened at once; `initTestCase()` raises the descriptor limit to
// fit them.
constexpr int kManyConnections = 2000;

// A client that writes raw request bytes to the endpoint and collects its answer.
class RawClient {
public:
    // Connecting is asynchronous; the answer and the disconnect arrive through signals while the
    // QTRY macros run the event loop. Using the socket as context ties the lambdas' lifetime to
    // it.
    explicit RawClient(const QUrl &url)
    {
        m_socket.connectToHost(QHostAddress::LocalHost, quint16(url.port()));
        QObject::connect(&m_socket, &QTcpSocket::readyRead, &m_socket,
                         [this] { answer += m_socket.readAll(); });
        QObject::connect(&m_socket, &QTcpSocket::disconnected, &m_socket, [this] { closed = true; });
    }
    void send(const QByteArray &bytes) { m_socket.write(bytes); }
    void abort() { m_socket.abort(); }
    bool connected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    QTcpSocket &socket() { return m_socket; }
    // The status line is the text before the first CRLF of the answer.
    QByteArray status() const { return answer.left(answer.indexOf("\r\n")); }

    QByteArray answer;
    bool closed = false;

private:
    QTcpSocket m_socket;
};

// The request line carries only the URL's path, and Host is fixed. Every entry in `fields` must
// end with CRLF; the final CRLF ends the head.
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

// Content-Length always equals the body's size here.
QByteArray post(const QUrl &url, const QByteArray &body)
{
    return postHead(url, body.size()) + body;
}

// The bound on what the endpoint reads of a refused body, and what the sockets' buffers on both
// sides of a loopback connection may take beyond what it read (the receiving side's buffer
// grows up to 32 MiB on Debian's defaults).
constexpr qint64 kMaxDrained = 4 * 1024 * 1024;
// A test passes while written stays within kMaxDrained + kInFlight, 4 + 48 = 52 MiB.
constexpr qint64 kInFlight = 48 * 1024 * 1024;

// A client on a plain socket that sends a request head and then body bytes for as long as the
// endpoint takes them, up to `cap`: it goes on after the answer and after the endpoint has shut
// its side, as a page still posting does. Counts what the kernel took from it.
class EndlessBody {
public:
    // The socket is nonblocking and close-on-exec. Members initialize in declaration order, and
    // m_fd is declared first, so the notifiers are built on a valid descriptor.
    EndlessBody(quint16 port, QByteArray head, qint64 cap)
        : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0))
        , m_pending(std::move(head))
        , m_cap(cap)
        , m_writable(m_fd, QSocketNotifier::Write)
        , m_readable(m_fd, QSocketNotifier::Read)
    {
        // A loopback address with the port in network byte order.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(m_fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
        QObject::connect(&m_writable, &QSocketNotifier::activated, &m_writable, [this] { write(); });
        QObject::connect(&m_readable, &QSocketNotifier::activated, &m_readable, [this] { read(); });
    }
    ~EndlessBody() { ::close(m_fd); }

    // Bytes the kernel accepted so far, the head included.
    qint64 written = 0;
    bool cut = false; // a send failed: the endpoint ended the connection
    // Everything received from the endpoint.
    QByteArray answer;

private:
    // Sends until the kernel buffer is full, the cap is reached or a send fails, resuming on the
    // next write activation.
    void write()
    {
        // One shared 256 KiB block of 'd' refills the pending bytes after the head.
        static const QByteArray s_chunk(256 * 1024, 'd');
        for (;;) {
            // The cap is checked only when the pending bytes run out, so written may pass it by up
            // to one block.
            if (m_pending.isEmpty()) {
                if (written >= m_cap) {
                    m_writable.setEnabled(false);
                    return;
                }
                m_pending = s_chunk;
            }
            // MSG_NOSIGNAL makes a send to a closed connection fail with an error instead of
            // raising SIGPIPE, which would end the test process.
            const ssize_t sent = ::send(m_fd, m_pending.constData(), size_t(m_pending.size()), MSG_NOSIGNAL);
            if (sent < 0) {
                // A full buffer or an interrupted call is not a cut; the next activation retries.
                if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                    return;
                // What the endpoint sent before it cut the connection is still there to read.
                read();
                cut = true;
                m_writable.setEnabled(false);
                return;
            }
            // A send may take only part of the buffer; just that part is dropped, and the loop
            // retries the rest.
            written += sent;
            m_pending.remove(0, sent);
        }
    }
    // Drains all bytes available now; stops reading at end of stream or a real error, and merely
    // waits on EAGAIN.
    void read()
    {
        char buffer[4096];
        for (;;) {
            const ssize_t got = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (got > 0) {
                answer.append(buffer, got);
                continue;
            }
            if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                m_readable.setEnabled(false);
            return;
        }
    }

    int m_fd;
    QByteArray m_pending;
    qint64 m_cap;
    QSocketNotifier m_writable;
    QSocketNotifier m_readable;
};

} // namespace

class TestPageUploadServer : public QObject {
    Q_OBJECT
private:
    // Held through unique_ptr so that `init()` builds them afresh and `cleanup()` can destroy them
    // in a chosen order.
    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<PageUploadServer> m_server;
    std::unique_ptr<QSignalSpy> m_outcomes;

    // The Downloads subfolder of the temporary root, which does not exist until something creates
    // it.
    QString folder() const { return m_root->filePath("Downloads"); }
    // Hidden files are listed too, so the ".name.part" files count.
    QStringList files() const { return QDir(folder()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
    // Announces a slot for this test's folder, with the third member left empty. An announcement
    // that yields no URL becomes an empty QUrl.
    QUrl announce(const QString &name, qint64 size)
    {
        const std::optional<QUrl> url = m_server->announce(UploadSlot{folder(), name, {}, size, kOrigin});
        return url.value_or(QUrl());
    }
    // The first argument of the index-th recorded `finished()` emission.
    UploadOutcome outcome(int index) const { return m_outcomes->at(index).at(0).value<UploadOutcome>(); }
    QByteArray contentOf(const QString &path) const
    {
        QFile file(path);
        // "<missing>" stands for a file that cannot be opened, so comparisons with real content
        // fail.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Thousands of connections from this process: the usual soft limit of 1,024 files is
        // raised as far as the hard one allows.
        rlimit files{};
        // The comparison needs room for 2000 + 256 = 2256 descriptors; the soft limit is capped at
        // the hard limit.
        QCOMPARE(::getrlimit(RLIMIT_NOFILE, &files), 0);
        if (files.rlim_cur < kManyConnections + 256) {
            files.rlim_cur = std::min<rlim_t>(files.rlim_max, kManyConnections + 256);
            QCOMPARE(::setrlimit(RLIMIT_NOFILE, &files), 0);
        }
    }
    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        m_server = std::make_unique<PageUploadServer>();
        // The spy is attached before any announcement, so no outcome is missed.
        m_outcomes = std::make_unique<QSignalSpy>(m_server.get(), &PageUploadServer::finished);
    }
    void cleanup()
    {
        // The spy goes before the server it watches, and the server before the temporary folder is
        // removed.
        m_outcomes.reset();
        m_server.reset();
        m_root.reset();
    }

    void announcedUploadIsSavedOnce()
    {
        // 3 MiB + 5 bytes spans many socket reads and does not end on a round size.
        const QByteArray body(3 * 1024 * 1024 + 5, 'u');
        const QUrl url = announce("picture.png", body.size());
        QCOMPARE(url.host(), "127.0.0.1");
        // The path is "/download/" (10 characters) plus 64 token characters: 74 in all.
        QCOMPARE(url.path().size(), QByteArray("/download/").size() + 64); // 32 random bytes
        RawClient client(url);
        client.send(post(url, body));
        // The server closes the connection after answering.
        QTRY_VERIFY_WITH_TIMEOUT(client.closed, kTimeout);
        QCOMPARE(client.status(), "HTTP/1.1 201 Created");
        // The answer names the slot's origin in Access-Control-Allow-Origin.
        QVERIFY(client.answer.contains("\r\nAccess-Control-Allow-Origin: https://studio.test\r\n"));
        QTRY_COMPARE_WITH_TIMEOUT(m_outcomes->size(), 1, kTimeout);
        QCOMPARE(outcome(0).error, QString());
        QCOMPARE(outcome(0).path, folder() + "/picture.png");
        QCOMPARE(files(), QStringList{"picture.png"});
        QVERIFY(contentOf(folder() + "/picture.png") == body);

        // The address served its one upload.
        RawClient again(url);
        // A second post to the same URL is answered 404, writes nothing and adds no outcome.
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
        // The head is built with these length fields in place of the single one that `postHead()`
        // writes.
        QFETCH(QByteArray, lengths);
        const QUrl url = announce("a.bin", 4);
        RawClient client(url);
        client.send(requestHead("POST", url, "Origin: " + kOrigin + "\r\n" + lengths) + "body");
        QTRY_VERIFY_WITH_TIMEOUT(client.closed, kTimeout);
        QCOMPARE(client.status(), "HTTP/1.1 201 Created");
        QTRY_COMPARE_WITH_TIMEOUT(m_outcomes->size(), 1, kTimeout);
        QCOMPARE(contentOf(folder() + "/a.bin"), QByteArray("body"));
    }

    // A file of the same name already there keeps its content; the upload goes to "a (1).bin",
    // with the counter placed before the extension.
    void takenNameGetsACounter()
    {
        // The folder is made here, since nothing has created it yet.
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
        // A token that matches no slot gives 404; this row has no "URL" placeholder.
        QTest::newRow("another token")
            << QByteArray("POST /download/00 HTTP/1.1\r\nOrigin: " + kOrigin + "\r\n" + length + "\r\nbody")
            << QByteArray("404 Not Found");
        QTest::newRow("another origin")
            << "POST URL HTTP/1.1\r\nOrigin: https://evil.test\r\n" + length + "\r\nbody"
            << QByteArray("403 Forbidden");
        // Same host, other scheme: the origin differs.
        QTest::newRow("the origin over plain http")
            << "POST URL HTTP/1.1\r\nOrigin: http://studio.test\r\n" + length + "\r\nbody"
            << QByteArray("403 Forbidden");
        QTest::newRow("no origin") << "POST URL HTTP/1.1\r\n" + length + "\r\nbody"
                                   << QByteArray("403 Forbidden");
        // A length of 3 differs from the announced 4.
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
        // Chunked bodies are refused: the body must be framed by a length.
        QTest::newRow("chunked") << "POST URL HTTP/1.1\r\nOrigin: " + kOrigin +
                                        "\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nbody\r\n0\r\n\r\n"
                                 << QByteArray("400 Bad Request");
        // Eight bytes after a length of 4 are refused.
        QTest::newRow("more than its length")
            << "POST URL HTTP/1.1\r\nOrigin: " + kOrigin + "\r\n" + length + "\r\nbodybody"
            << QByteArray("400 Bad Request");
        // Only POST uploads, so GET gets 405.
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
        // The "URL" placeholder is replaced with the announced path.
        client.send(QByteArray(request).replace("URL", url.path().toLatin1()));
        QTRY_VERIFY_WITH_TIMEOUT(client.closed, kTimeout);
        QCOMPARE(client.status(), "HTTP/1.1 " + status);
        // Answers refusing the origin or the token carry no Access-Control-Allow-Origin field.
        if (status == "403 Forbidden" || status == "404 Not Found")
            QVERIFY(!client.answer.contains("Access-Control-Allow-Origin"));
        QCOMPARE(files(), QStringList());

        // After any refusal the same slot still accepts the real upload.
        RawClient page(url);
        page.send(post(url, "body"));
        QTRY_COMPARE_WITH_TIMEOUT(m_outcomes->size(), 1, kTimeout);
        QCOMPARE(contentOf(folder() + "/a.bin"), QByteArray("body"));
    }

    // A preflight from the slot's origin gets 204 with the allowed origin and method POST. One
    // from another origin gets 403 with no Access-Control field at all. Neither produces an
    // outcome.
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

    // While the body is incomplete, the data sits in a hidden ".whole.bin.part" beside the target.
    // Only after the last byte does it carry the name "whole.bin".
    void fileHasItsNameOnlyWhenWhole()
    {
        const QByteArray body(2 * 1024 * 1024, 'w');
        const QUrl url = announce("whole.bin", body.size());
        RawClient client(url);
        client.send(postHead(url, body.size()) + body.first(body.size() / 2));
        // Waits until exactly half, 1 MiB, has reached the partial file.
        QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(folder() + "/.whole.bin.part").size(), body.size() / 2, kTimeout);
        QCOMPARE(files(), QStringList{".whole.bin.part"});
        client.send(body.sliced(body.size() / 2));
        QTRY_COMPARE_WITH_TIMEOUT(m_outcomes->size(), 1, kTimeout);
        QCOMPARE(files(), QStringList{"whole.bin"});
    }

    // An upload aborted mid-body ends with an error outcome and no path, and the partial file is
    // removed.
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
        // With a 200 ms lifetime and no post, the slot ends with an error mentioning "in time",
        // and its URL then answers 404.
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

    // Local programs that hold connections open, trickling a head that never ends: the page's
    // upload still gets through, and each of them is cut once its time for a head is over.
    void slowHeadsDoNotKeepTheUploadOut()
    {
        const QByteArray body(64 * 1024, 's');
        const QUrl url = announce("after-slow.bin", body.size());
        std::vector<std::unique_ptr<RawClient>> slow;
        // Sixteen clients each send "P" every 200 ms, never ending their heads.
        for (int i = 0; i < 16; ++i)
            slow.push_back(std::make_unique<RawClient>(url));
        QTimer drip;
        QObject::connect(&drip, &QTimer::timeout, &drip, [&slow] {
            for (const auto &client : slow)
                if (client->connected())
                    client->send("P");
        });
        drip.start(200ms);
        // The page posts only once every slow client is connected.
        QTRY_VERIFY_WITH_TIMEOUT(
            std::all_of(slow.begin(), slow.end(), [](const auto &c) { return c->connected(); }), kTimeout);

        RawClient page(url);
        page.send(post(url, body));
        QTRY_VERIFY_WITH_TIMEOUT(page.closed, kTimeout);
        QCOMPARE(page.status(), "HTTP/1.1 201 Created");
        QTRY_COMPARE_WITH_TIMEOUT(m_outcomes->size(), 1, kTimeout);
        QCOMPARE(outcome(0).error, QString());
        QCOMPARE(contentOf(folder() + "/after-slow.bin"), body);

        // Bytes keep coming, yet none of them is kept past its few seconds for a head.
        QTRY_VERIFY_WITH_TIMEOUT(
            std::all_of(slow.begin(), slow.end(), [](const auto &c) { return c->closed; }), kTimeout);
        // Cut slow clients received no answer at all.
        for (const auto &client : slow)
            QCOMPARE(client->answer, QByteArray());
    }

    // Two thousand connections that say nothing, then the page's upload.
    void manyConnectionsLeaveRoomForTheUpload()
    {
        // Each connection sends nothing.
        const QByteArray body(64 * 1024, 'm');
        const QUrl url = announce("after-many.bin", body.size());
        std::vector<std::unique_ptr<RawClient>> idle;
        for (int i = 0; i < kManyConnections; ++i)
            idle.push_back(std::make_unique<RawClient>(url));
        // Every one connected (and perhaps cut since): all are in the endpoint's queue or past it.
        const auto settled = [&idle] {
            return std::all_of(idle.begin(), idle.end(),
                               [](const auto &c) { return c->connected() || c->closed; });
        };
        // Up to 60 s is allowed for two thousand connections to settle.
        QTRY_VERIFY_WITH_TIMEOUT(settled(), 60000);

        RawClient page(url);
        page.send(post(url, body));
        QTRY_VERIFY_WITH_TIMEOUT(page.closed, kTimeout);
        QCOMPARE(page.status(), "HTTP/1.1 201 Created");
        QTRY_COMPARE_WITH_TIMEOUT(m_outcomes->size(), 1, kTimeout);
        QCOMPARE(contentOf(folder() + "/after-many.bin"), body);
    }

    // A refused request whose body goes on: its answer goes out, and what follows is read only
    // up to a bound before the connection is cut.
    void refusedBodyIsDrainedOnlySoFar()
    {
        // The slot announces 4 bytes, but the head claims 1 GiB, the cap.
        const QUrl url = announce("small.bin", 4);
        constexpr qint64 kCap = 1024 * 1024 * 1024;
        // Another length than announced: refused once the head is read.
        EndlessBody client(quint16(url.port()), postHead(url, kCap), kCap);
        // The wait ends on a cut or on the whole gigabyte written, and only a cut passes.
        QTRY_VERIFY_WITH_TIMEOUT(client.cut || client.written >= kCap, 60000);
        QVERIFY(client.cut);
        QCOMPARE(client.answer.left(client.answer.indexOf("\r\n")), "HTTP/1.1 400 Bad Request");
        // On failure, the message shows how many bytes the kernel took.
        QVERIFY2(client.written <= kMaxDrained + kInFlight, qPrintable(QString::number(client.written)));
        // A refused request produces no outcome and no file.
        QCOMPARE(m_outcomes->size(), 0);
        QCOMPARE(files(), QStringList());
    }

    void serverGoneMidUploadLeavesNothing()
    {
        const QByteArray body(1024 * 1024, 'g');
        const QUrl url = announce("gone.bin", body.size());
        RawClient client(url);
        // Only 1000 of the 1 MiB body are sent before the server is destroyed.
        client.send(postHead(url, body.size()) + body.first(1000));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(folder() + "/.gone.bin.part"), kTimeout);
        // The spy watches the server's signal, so it goes first.
        m_outcomes.reset();
        m_server.reset();
        // Once the server is gone, not even the partial file remains.
        QTRY_COMPARE_WITH_TIMEOUT(files(), QStringList(), kTimeout);
    }
};

// Runs the test object under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestPageUploadServer)
#include "tst_page_upload_server.moc"
