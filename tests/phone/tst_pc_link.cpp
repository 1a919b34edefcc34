// Qt's headers come first: moc cannot read the standard library's <concepts> before them.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "net/web_socket_frames.h"
#include "net/web_socket_handshake.h"
#include "studio/phone/pc_link.h"

#include "support/debug_capture.h"
#include "support/fake_clock.h"
#include "support/fake_relay.h"
#include "support/raw_http_peer.h"
#include "support/scoped_env.h"
#include "support/shared_file_record.h"
#include "support/task_capture.h"
#include "support/web_socket_client_frames.h"

using namespace tamsu;
using namespace std::chrono_literals;

namespace {

// Holds a space, an ampersand and an equals sign, so the relay sees it unchanged only if the link
// passes it on whole; the refusal and retry tests also check that no debug line contains its first
// word.
const QString kToken = QStringLiteral("secret token&=1");

// Uses image/png as the MIME type unless one is given; tests read each record's id and bytes and
// flip its selected flag.
std::shared_ptr<SharedFile> record(const QString &name, const QByteArray &bytes,
                                   const QString &mime = QStringLiteral("image/png"))
{
    return test::sharedFileRecord(name, bytes, mime);
}

// Fills each byte with (i * 131) >> 3 cut to a char, so the content varies and a lost, doubled or
// shifted chunk changes the comparison: i = 1 gives 16, i = 2 gives 262 >> 3 = 32, i = 3 gives 49.
QByteArray pattern(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 131) >> 3);
    return bytes;
}

// Gives the literal <missing> when the file can't be opened, so a missing file never compares
// equal to expected content, an empty one included.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A client, a relay and a phone, with a hand-driven clock.
class Link {
public:
    // Members are built in declaration order, so relay exists before env reads its base and before
    // link is created; TAMSU_RELAY then points at this relay when the link starts. The file
    // callback rebuilds the list from the selected flags on every call, so a test changes the
    // selection by flipping a flag. Statuses and stored names are appended to statuses and
    // received in the order they are reported.
    Link()
        : env("TAMSU_RELAY", relay.base().toUtf8())
        , receiveDir(dir.filePath(QStringLiteral("TAMSU Studio")))
    {
        link = PcLink::create(
            [this] {
                SharedFiles selected;
                for (const auto &file : files)
                    if (file->selected)
                        selected << file;
                return selected;
            },
            [this](const QString &text) { statuses << text; },
            [this](const QString &name) { received << name; }, receiveDir, kToken, clock);
        // Made after the link because the phone joins the room id the link chose.
        phone = std::make_unique<test::FakePhone>(relay, link->roomId());
    }
    ~Link()
    {
        // The socket's closing handshake runs on this link's clock: every wait of the link must
        // end before the clock goes, which is when nothing holds the link any more.
        if (link && !link->disposed())
            (void)test::captureDone(link->dispose());
        // Drops this object's reference, then pumps events up to 10 s until the weak pointer
        // expires, so any coroutine still holding the link finishes before the clock and relay
        // members are destroyed.
        const std::weak_ptr<PcLink> gone = std::exchange(link, nullptr);
        QTest::qWaitFor([&] { return gone.expired(); }, 10000);
    }

    // Started, and a phone in the room that has been sent the first offer.
    bool connectPhone()
    {
        // Waits up to 10 s for the relay to count one pc member in the room, then up to 10 s for
        // an offer; false on either timeout, so callers wrap it in QVERIFY.
        link->start();
        if (!QTest::qWaitFor([&] { return relay.members(link->roomId(), QStringLiteral("pc")) == 1; }, 10000))
            return false;
        // The phone joins only once the pc is counted, so the offer it waits for is the one the
        // link sends when the phone arrives.
        phone->join();
        return QTest::qWaitFor([&] { return !phone->messagesOfType(QStringLiteral("offer")).isEmpty(); },
                               10000);
    }
    // Upgrade requests of the client (the phone's are left out).
    int pcRequests() const
    {
        // Counts every pc upgrade the relay recorded, refused ones and reconnections included,
        // which is how the retry tests count attempts.
        int count = 0;
        for (const test::FakeRelay::Join &join : relay.requests())
            count += join.role == QLatin1String("pc") ? 1 : 0;
        return count;
    }
    // A null string before any report, so QTRY_COMPARE keeps waiting instead of reading an empty
    // list.
    QString lastStatus() const { return statuses.isEmpty() ? QString() : statuses.last(); }
    // Only regular files, sorted by name; a receive folder that doesn't exist yet gives an empty
    // list.
    QStringList storedFiles() const { return QDir(receiveDir).entryList(QDir::Files, QDir::Name); }

    // Declared first: env and the phone read from it, and the link's address comes from its base.
    test::FakeRelay relay;
    test::ScopedEnv env;
    test::FakeClock clock;
    // receiveDir is a subfolder of this directory; the link creates it when a file arrives, and
    // one test creates it ahead to place a file there.
    QTemporaryDir dir;
    QString receiveDir;
    // Shared with the selection callback by reference, so records appended or deselected here
    // change what the next offer holds.
    SharedFiles files;
    // Every status text reported, in order; lastStatus reads the newest.
    QStringList statuses;
    // The name each received file was stored under, as reported by the link.
    QStringList received;
    std::shared_ptr<PcLink> link;
    std::unique_ptr<test::FakePhone> phone;
};

// A relay that accepts every upgrade; on the first connection it then streams one message
// that never ends, as fast as the client takes it, until the client ends the connection or
// `cap` bytes are out. Counts the bytes TCP took from it and collects the client's close frames.
// It writes on a duplicate of the socket: Qt drops a connection whose write fails with what
// the client sent still unread, and that would lose the client's close frame.
class EndlessRelay {
public:
    // holdOpen keeps each TCP socket after its request; upgrade is set as the request handler
    // before listening starts, so no request goes unanswered.
    EndlessRelay(QByteArray opening, QByteArray filler, qint64 cap)
        : m_pending(std::move(opening))
        , m_filler(std::move(filler))
        , m_cap(cap)
    {
        peer.holdOpen = true;
        peer.onRequest = [this](QTcpSocket *socket) { upgrade(socket); };
        peer.listen();
    }
    // The notifier is destroyed before its descriptor is closed, so it never watches a closed
    // descriptor.
    ~EndlessRelay()
    {
        m_writable.reset();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(peer.port()); }
    // Done: the client closed, or the cap was reached.
    bool stopped() const { return !closeCodes.isEmpty() || m_ended || sent >= m_cap; }

    test::RawHttpPeer peer;
    // Bytes the kernel accepted from send(), not bytes the client has read; the test bounds it by
    // the message limit plus what buffers can hold.
    qint64 sent = 0;
    // Close codes from the client's close frames, on any connection.
    QList<quint16> closeCodes;

private:
    void upgrade(QTcpSocket *socket)
    {
        // Takes the key from the last raw request so the 101 reply carries the matching
        // Sec-WebSocket-Accept value.
        static const QRegularExpression s_key(QStringLiteral("Sec-WebSocket-Key: ([^\\r]*)\\r\\n"));
        const QByteArray key = s_key.match(QString::fromLatin1(peer.requests.last())).captured(1).toLatin1();
        socket->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                      "Sec-WebSocket-Accept: " +
                      webSocketAccept(key) + "\r\n\r\n");
        // Flushed before anything is written on the duplicate descriptor, so the 101 reply reaches
        // the client ahead of the streamed frames.
        socket->flush();
        // A close from the client is answered by ending the connection.
        auto received = std::make_shared<QByteArray>();
        // received lives as long as the connection, so bytes from every read are kept together for
        // takeClientFrames.
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, received] {
            *received += socket->readAll();
            for (const test::ClientFrame &frame : test::takeClientFrames(*received)) {
                // 0x8 is the WebSocket close opcode; recording its code is what stops feed's loop
                // and makes stopped() true.
                if (frame.opcode == 0x8) {
                    closeCodes << test::closeCode(frame);
                    socket->disconnectFromHost();
                }
            }
        });
        // Only the first connection streams; a later one is just upgraded so the test can watch
        // the client reconnect.
        if (peer.requests.size() > 1)
            return; // a reconnection: a quiet relay
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [this] { m_ended = true; });
        // Writes go through send() on a duplicate descriptor, outside Qt's buffer; the write
        // notifier fires whenever the kernel can take more, so streaming keeps pace with the
        // client's reading.
        m_fd = ::dup(int(socket->socketDescriptor()));
        m_writable = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Write);
        QObject::connect(m_writable.get(), &QSocketNotifier::activated, m_writable.get(), [this] { feed(); });
    }
    void feed()
    {
        // Refills m_pending with the filler whenever it runs out, so after the opening bytes the
        // message continues without end until a close arrives or the cap is reached.
        while (closeCodes.isEmpty() && sent < m_cap) {
            if (m_pending.isEmpty())
                m_pending = m_filler;
            const ssize_t written =
                ::send(m_fd, m_pending.constData(), size_t(m_pending.size()), MSG_NOSIGNAL);
            if (written < 0) {
                // A full buffer or an interrupted call returns with the notifier still enabled, so
                // the next activation carries on from the same pending bytes.
                if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                    return;
                break; // the client ended the connection
            }
            sent += written;
            // A partial write keeps the unsent tail at the front for the next pass.
            m_pending.remove(0, written);
        }
        // Reached after a close, the cap or a failed send; disabling the notifier stops feed from
        // being called again.
        m_writable->setEnabled(false);
    }

    QByteArray m_pending;
    QByteArray m_filler;
    qint64 m_cap;
    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_writable;
    bool m_ended = false;
};

// Builds an unmasked WebSocket frame header: the given first byte, then lengths up to 125 in one
// byte, 126 plus a 16-bit big-endian length up to 65535, otherwise 127 plus 64 bits. For example
// 300 gives 126, 0x01, 0x2C, and 65536 gives 127 then 00 00 00 00 00 01 00 00.
QByteArray serverFrameHead(quint8 first, qint64 length)
{
    QByteArray head(1, char(first));
    if (length < 126) {
        head += char(length);
    } else if (length <= 0xFFFF) {
        head += char(126);
        head += char(length >> 8);
        head += char(length & 0xFF);
    } else {
        char wide[8];
        qToBigEndian(quint64(length), wide);
        head += char(127);
        head += QByteArray(wide, 8);
    }
    return head;
}

} // namespace

class TestPcLink : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Starting reports Connecting… first and kScanQr once in the room; exactly one upgrade is
    // made, carrying the room id, role pc and the token unaltered, and the phone URL is the relay
    // base, /r/ and the room id.
    void joinsItsRoomAsThePc()
    {
        Link link;
        link.link->start();
        QTRY_COMPARE(link.lastStatus(), PcLink::kScanQr);
        QCOMPARE(link.statuses.first(), QStringLiteral("Connecting\u2026"));
        QCOMPARE(link.pcRequests(), 1);
        const test::FakeRelay::Join join = link.relay.requests().first();
        QCOMPARE(join.room, link.link->roomId());
        QCOMPARE(join.role, QStringLiteral("pc"));
        QCOMPARE(join.token, kToken);
        QCOMPARE(link.link->phoneUrl(), link.relay.base() + QStringLiteral("/r/") + link.link->roomId());
    }

    void phoneJoiningGetsTheOffer()
    {
        Link link;
        link.files << record(QStringLiteral("a.png"), "AAAA")
                   << record(QStringLiteral("b.mov"), "BB", "video/quicktime");
        // b.mov is deselected before the phone joins, so the offer holds a and c only, in list
        // order; c's quotes must come out escaped in the JSON.
        link.files[1]->selected = false;
        link.files << record(QStringLiteral("c \"q\".jpg"), "C", "image/jpeg");
        QVERIFY(link.connectPhone());
        QCOMPARE(link.lastStatus(), PcLink::kPhoneConnected);
        const QString offer = link.phone->texts().last();
        // Each offered file gives id, name, size in bytes and mime: 4 for AAAA, 1 for C.
        QCOMPARE(offer, QStringLiteral(
                            "{\"type\":\"offer\",\"files\":[{\"id\":\"%1\",\"name\":\"a.png\",\"size\":4,"
                            "\"mime\":\"image/png\"},{\"id\":\"%2\",\"name\":\"c \\\"q\\\".jpg\",\"size\":1,"
                            "\"mime\":\"image/jpeg\"}]}")
                            .arg(link.files[0]->id, link.files[2]->id));

        // Every change of the selection goes out at once, an empty list too.
        link.files[0]->selected = false;
        link.files[2]->selected = false;
        // sendOffer reads the selection anew; with nothing selected it still sends an offer with
        // an empty files array.
        link.link->sendOffer();
        QTRY_COMPARE(link.phone->texts().last(), QStringLiteral("{\"type\":\"offer\",\"files\":[]}"));
    }

    void getSendsTheFile_data()
    {
        // Frames expected after a get: file-start, the bytes as binary messages of at most 262144
        // bytes each, then file-end. An empty file has no binary message; 8 × 262144 + 1 = 2097153
        // bytes give eight full messages and a ninth of one byte.
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QStringList>("frames");
        QTest::newRow("empty") << qint64(0) << QStringList{"text:file-start", "text:file-end"};
        QTest::newRow("small") << qint64(5) << QStringList{"text:file-start", "binary:5", "text:file-end"};
        QTest::newRow("one whole chunk")
            << qint64(262144) << QStringList{"text:file-start", "binary:262144", "text:file-end"};
        QStringList nine{QStringLiteral("text:file-start")};
        for (int i = 0; i < 8; ++i)
            nine << QStringLiteral("binary:262144");
        nine << QStringLiteral("binary:1") << QStringLiteral("text:file-end");
        QTest::newRow("8 x 262144 + 1 in nine frames") << qint64(8 * 262144 + 1) << nine;
    }
    void getSendsTheFile()
    {
        QFETCH(qint64, size);
        QFETCH(QStringList, frames);
        Link link;
        link.files << record(QStringLiteral("f.bin"), pattern(size),
                             QStringLiteral("application/octet-stream"));
        QVERIFY(link.connectPhone());
        // Log entries from before the get are skipped, so only this transfer's frames are
        // compared.
        const qsizetype before = link.phone->log().size();
        link.phone->get(link.files[0]->id);
        // Waits for the phone to mark the file complete before comparing frames and bytes.
        QTRY_VERIFY(link.phone->files().count(link.files[0]->id) &&
                    link.phone->files().at(link.files[0]->id).complete);
        QCOMPARE(link.phone->log().mid(before), frames);
        QCOMPARE(link.phone->files().at(link.files[0]->id).bytes, link.files[0]->bytes);
    }

    void onlyOfferedFilesAreSent()
    {
        Link link;
        link.files << record(QStringLiteral("a.png"), "first") << record(QStringLiteral("b.png"), "second");
        QVERIFY(link.connectPhone());
        // Deselected after the offer went out: a get for it must then send nothing.
        link.files[0]->selected = false; // deselected after the offer
        link.phone->get(link.files[0]->id);
        // An id no record has and a numeric id are both ignored without ending the link.
        link.phone->get(QStringLiteral("0000000000000000"));
        link.phone->send({{"type", "get"}, {"id", 42}});
        link.phone->get(link.files[1]->id);
        QTRY_VERIFY(link.phone->files().count(link.files[1]->id));
        QTRY_VERIFY(link.phone->files().at(link.files[1]->id).complete);
        // Only b.png arrived, so none of the earlier gets produced a transfer.
        QCOMPARE(link.phone->files().size(), size_t(1));
    }

    void filesGoOutOneAfterAnother()
    {
        Link link;
        link.files << record(QStringLiteral("big.bin"), pattern(5 * 262144))
                   << record(QStringLiteral("s.bin"), "s");
        QVERIFY(link.connectPhone());
        const qsizetype before = link.phone->log().size();
        // Both gets and a fresh offer go out at once while big.bin is still being sent.
        link.phone->get(link.files[0]->id);
        link.phone->get(link.files[1]->id);
        link.link->sendOffer();
        QTRY_VERIFY(link.phone->files().size() == 2 && link.phone->files().at(link.files[1]->id).complete);
        // big.bin's 5 × 262144 bytes make five binary messages, so it takes seven entries and
        // s.bin three: ten, plus at least one offer, hence 11.
        QTRY_VERIFY(link.phone->log().size() >= before + 11);
        QStringList sequence = link.phone->log().mid(before);
        sequence.removeAll(QStringLiteral("text:offer"));
        QCOMPARE(sequence.first(), QStringLiteral("text:file-start"));
        // With offers removed, index 6 is big.bin's file-end and s.bin follows whole.
        QCOMPARE(sequence.at(6), QStringLiteral("text:file-end"));
        QCOMPARE(sequence.mid(7), (QStringList{"text:file-start", "binary:1", "text:file-end"}));
        // The offer went out before, between or after the files, never inside one.
        bool inside = false;
        for (const QString &entry : link.phone->log().mid(before)) {
            if (entry == QLatin1String("text:file-start"))
                inside = true;
            else if (entry == QLatin1String("text:file-end"))
                inside = false;
            else
                QVERIFY2(!inside || entry.startsWith(QLatin1String("binary:")), qPrintable(entry));
        }
    }

    void receivedFilesAreStoredUnderSafeNames_data()
    {
        // Each row pairs the name the phone sends with the one expected on disk: folders are
        // stripped to the last part, a colon becomes an underscore, a taken name gains (1) before
        // the extension, no name gives file, and 10,000 n's plus .png come down to 116 n's plus
        // .png, 120 characters.
        QTest::addColumn<QString>("name"); // null: no name sent
        QTest::addColumn<QString>("stored");
        QTest::newRow("plain") << "photo.jpg"
                               << "photo.jpg";
        QTest::newRow("taken name") << "taken.png"
                                    << "taken (1).png";
        QTest::newRow("folders") << "../../x"
                                 << "x";
        QTest::newRow("colons and folders") << "a:b/c:d.png"
                                            << "c_d.png";
        QTest::newRow("device name") << "CON"
                                     << "CON";
        QTest::newRow("no name") << QString() << "file";
        QTest::newRow("10,000 characters")
            << QString(10000, QLatin1Char('n')) + ".png" << QString(116, QLatin1Char('n')) + ".png";
    }
    void receivedFilesAreStoredUnderSafeNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, stored);
        Link link;
        // The folder is made ahead so taken.png is there before any transfer; the received file
        // must not overwrite it.
        QVERIFY(QDir().mkpath(link.receiveDir));
        QFile taken(link.receiveDir + QStringLiteral("/taken.png"));
        QVERIFY(taken.open(QIODevice::WriteOnly));
        taken.write("keep me");
        taken.close();
        QVERIFY(link.connectPhone());

        const QByteArray bytes = pattern(3 * 262144 + 17);
        // A null name sends no name field at all.
        link.phone->put(QStringLiteral("p1"), name.isNull() ? std::nullopt : std::optional<QString>(name),
                        bytes, 100000);
        QTRY_COMPARE(link.phone->saved(), QStringList{QStringLiteral("p1")});
        QCOMPARE(link.received, QStringList{stored});
        QCOMPARE(contentOf(link.receiveDir + QLatin1Char('/') + stored), bytes);
        QCOMPARE(contentOf(link.receiveDir + QStringLiteral("/taken.png")), QByteArray("keep me"));
        // Nothing was written beside the receive folder.
        QCOMPARE(QDir(link.dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("TAMSU Studio")});
    }

    void framesOutsideATransferAreDropped()
    {
        Link link;
        QVERIFY(link.connectPhone());
        // Binary data before any put-start belongs to no file and is dropped.
        link.phone->socket().sendBinaryMessage("stray bytes");
        link.phone->put(QStringLiteral("a"), QStringLiteral("a.txt"), "first", 262144, false);
        // Neither the put-end for another id nor the one with a numeric id closes a.txt, so the
        // later bytes are appended and the file holds "first more".
        link.phone->send({{"type", "put-end"}, {"id", "other"}});
        link.phone->send({{"type", "put-end"}, {"id", 7}});
        link.phone->socket().sendBinaryMessage(" more");
        link.phone->send({{"type", "put-end"}, {"id", "a"}});
        // Only the put-end carrying a's id reports the file saved.
        QTRY_COMPARE(link.phone->saved(), QStringList{QStringLiteral("a")});
        QCOMPARE(contentOf(link.receiveDir + QStringLiteral("/a.txt")), QByteArray("first more"));
        QCOMPARE(link.received, QStringList{QStringLiteral("a.txt")});
    }

    void halfReceivedFileIsDeleted_data()
    {
        // Five ways a transfer can stop with no put-end for it.
        QTest::addColumn<QString>("road");
        QTest::newRow("another put-start") << "put-start";
        QTest::newRow("the phone leaves") << "peer-left";
        QTest::newRow("the relay closes") << "close";
        QTest::newRow("the connection is cut") << "cut";
        QTest::newRow("dispose") << "dispose";
    }
    void halfReceivedFileIsDeleted()
    {
        QFETCH(QString, road);
        Link link;
        QVERIFY(link.connectPhone());
        link.phone->put(QStringLiteral("half"), QStringLiteral("half.bin"), pattern(300000), 262144, false);
        // Waits until all 300000 bytes are on disk, so what is deleted was really written.
        QTRY_COMPARE(link.storedFiles(), QStringList{QStringLiteral("half.bin")});
        QTRY_COMPARE(QFileInfo(link.receiveDir + QStringLiteral("/half.bin")).size(), qint64(300000));
        // A new put-start drops the half file: only next.bin remains.
        if (road == QLatin1String("put-start")) {
            link.phone->put(QStringLiteral("next"), QStringLiteral("next.bin"), "n");
            QTRY_COMPARE(link.storedFiles(), QStringList{QStringLiteral("next.bin")});
            return;
        }
        // The phone closes its socket, the relay closes the pc connection, the relay cuts it
        // abruptly, or the link is disposed.
        if (road == QLatin1String("peer-left"))
            link.phone->socket().close();
        else if (road == QLatin1String("close"))
            link.relay.cut(link.link->roomId(), QStringLiteral("pc"));
        else if (road == QLatin1String("cut"))
            link.relay.cut(link.link->roomId(), QStringLiteral("pc"), true);
        else
            (void)test::captureDone(link.link->dispose());
        QTRY_VERIFY(link.storedFiles().isEmpty());
        // A deleted file is never reported as received.
        QVERIFY(link.received.isEmpty());
    }

    void reconnectsToTheSameRoom_data()
    {
        QTest::addColumn<bool>("abrupt");
        QTest::newRow("relay closes") << false;
        QTest::newRow("connection cut") << true;
    }
    void reconnectsToTheSameRoom()
    {
        QFETCH(bool, abrupt);
        Link link;
        link.files << record(QStringLiteral("a.png"), "A");
        QVERIFY(link.connectPhone());
        const qsizetype offers = link.phone->messagesOfType(QStringLiteral("offer")).size();
        // abrupt picks an abrupt cut instead of a closing handshake.
        link.relay.cut(link.link->roomId(), QStringLiteral("pc"), abrupt);
        QTRY_COMPARE(link.lastStatus(), PcLink::kNoInternet);
        QVERIFY(!link.link->connected());
        // The retry waits 3 s on the link's clock: at 2.9 s there is still one pc request, and the
        // last 100 ms brings the second. The short real wait gives an early retry the chance to
        // show.
        link.clock.advance(2900ms);
        QTest::qWait(20);
        QCOMPARE(link.pcRequests(), 1);
        link.clock.advance(100ms);
        QTRY_COMPARE(link.pcRequests(), 2);
        QCOMPARE(link.relay.requests().last().room, link.link->roomId());
        // The phone is still there: the relay says so and a new offer goes out.
        QTRY_COMPARE(link.phone->messagesOfType(QStringLiteral("offer")).size(), offers + 1);
        QCOMPARE(link.lastStatus(), PcLink::kPhoneConnected);
    }

    void refusalWaitsFifteenSeconds()
    {
        test::DebugCapture debug;
        Link link;
        // The relay refuses upgrades with 401, which the link reports with its own text and logs
        // with the code.
        link.relay.setRefusal(401);
        link.link->start();
        QTRY_COMPARE(link.lastStatus(), PcLink::kRefused);
        QCOMPARE(link.lastStatus(),
                 QStringLiteral("Send to phone isn't available for this sign-in yet. Retrying\u2026"));
        QVERIFY(debug.lines().contains(QStringLiteral("[TAMSU] phone link refused: 401")));
        // 14.9 s after the refusal there is no retry; the next 100 ms completes 15 s.
        link.clock.advance(14900ms);
        QTest::qWait(20);
        QCOMPARE(link.pcRequests(), 1);
        // The refusal is lifted before the retry, so the second attempt joins and reports kScanQr.
        link.relay.setRefusal(0);
        link.clock.advance(100ms);
        QTRY_COMPARE(link.lastStatus(), PcLink::kScanQr);
        QCOMPARE(link.pcRequests(), 2);
        // No debug line may contain the token's first word.
        for (const QString &line : debug.lines())
            QVERIFY2(!line.contains(QStringLiteral("secret")), qPrintable(line));
    }

    void lostRelayIsRetriedForEver()
    {
        test::DebugCapture debug;
        Link link;
        // Set after the Link was built, so the address is read when the link starts: port 1 on the
        // loopback, where every attempt here ends in kNoInternet.
        test::ScopedEnv nowhere("TAMSU_RELAY", QByteArray("http://127.0.0.1:1"));
        link.link->start();
        // Three rounds: each loss reports kNoInternet, and 3 s more must bring a new report, so
        // retrying continues after each loss.
        for (int attempt = 0; attempt < 3; ++attempt) {
            QTRY_COMPARE(link.lastStatus(), PcLink::kNoInternet);
            link.statuses.clear();
            link.clock.advance(3s);
            QTRY_VERIFY(!link.statuses.isEmpty());
        }
        QVERIFY(debug.anyContains(QStringLiteral("[TAMSU] phone link: ")));
        for (const QString &line : debug.lines())
            QVERIFY2(!line.contains(QStringLiteral("secret")), qPrintable(line));
    }

    void pingsEveryTwentyFiveSeconds()
    {
        Link link;
        QVERIFY(link.connectPhone());
        // 24 s after connecting no ping has gone out; the 25th second brings one and 25 s more a
        // second.
        link.clock.advance(24s);
        QTest::qWait(20);
        QCOMPARE(link.phone->messagesOfType(QStringLiteral("ping")).size(), 0);
        link.clock.advance(1s);
        QTRY_COMPARE(link.phone->messagesOfType(QStringLiteral("ping")).size(), 1);
        link.clock.advance(25s);
        QTRY_COMPARE(link.phone->messagesOfType(QStringLiteral("ping")).size(), 2);
        QCOMPARE(link.phone->texts().last(), QStringLiteral("{\"type\":\"ping\"}"));
    }

    void offerWithoutConnectionIsDropped()
    {
        Link link;
        link.files << record(QStringLiteral("a.png"), "A");
        link.link->sendOffer(); // not started: nothing to send on
        link.link->start();
        QTRY_COMPARE(link.lastStatus(), PcLink::kScanQr);
        // b is added after the link is up but before the phone joins, and the phone gets exactly
        // one offer with both files: the offer is built when the phone arrives, and the early
        // sendOffer left nothing queued.
        link.files << record(QStringLiteral("b.png"), "B");
        link.phone->join();
        QTRY_COMPARE(link.phone->messagesOfType(QStringLiteral("offer")).size(), 1);
        QCOMPARE(link.phone->messagesOfType(QStringLiteral("offer")).first()["files"].size(), size_t(2));
    }

    void garbageIsIgnored()
    {
        Link link;
        link.files << record(QStringLiteral("a.png"), "A");
        QVERIFY(link.connectPhone());
        // Not JSON, not an object, a non-string type, an unknown type, a bare string, and
        // put-start and put-end without an id.
        for (const char *text : {"not json", "[1,2]", "{\"type\":5}", "{\"type\":\"unknown\"}",
                                 "\"peer-joined\"", "{\"type\":\"put-start\"}", "{\"type\":\"put-end\"}"})
            link.phone->socket().sendTextMessage(QString::fromLatin1(text));
        // Nested 100,000 deep: copying such a message recursed once per level and overflowed the
        // stack; it is refused while parsing.
        const QString deep = QString(100000, QLatin1Char('[')) + QString(100000, QLatin1Char(']'));
        link.phone->socket().sendTextMessage(
            QStringLiteral("{\"type\":\"put-start\",\"id\":\"d\",\"x\":%1}").arg(deep));
        link.phone->socket().sendTextMessage(QStringLiteral("{\"type\":\"put-end\",\"id\":%1}").arg(deep));
        // 200 gets for zero-padded 16-digit ids that match no offered file.
        for (int i = 0; i < 200; ++i)
            link.phone->get(QStringLiteral("%1").arg(i, 16, 10, QLatin1Char('0')));
        link.phone->get(link.files[0]->id);
        QTRY_VERIFY(link.phone->files().count(link.files[0]->id));
        QTRY_VERIFY(link.phone->files().at(link.files[0]->id).complete);
        // Only the real file came back, nothing was stored, and the link stayed connected.
        QCOMPARE(link.phone->files().size(), size_t(1));
        QVERIFY(link.storedFiles().isEmpty());
        QVERIFY(link.link->connected());
    }

    // The phone sends a 20 MB message of a type the link does not know while files go both ways:
    // it is read past, and the link, both transfers and the memory bound hold.
    void longUnknownMessageInTheMiddleOfTransfers()
    {
        Link link;
        link.files << record(QStringLiteral("out.bin"), pattern(3 * 262144 + 5));
        QVERIFY(link.connectPhone());
        const QByteArray incoming = pattern(2 * 262144 + 9);
        link.phone->get(link.files[0]->id);
        link.phone->send({{"type", "put-start"}, {"id", "in"}, {"name", "in.bin"}});
        // in.bin is split so the 20 MB unknown message arrives between its two binary parts while
        // out.bin is still going out.
        link.phone->socket().sendBinaryMessage(incoming.left(262144));
        link.phone->socket().sendTextMessage(QStringLiteral("{\"type\":\"novel\",\"pad\":\"") +
                                             QString(20 * 1024 * 1024, QLatin1Char('x')) +
                                             QStringLiteral("\"}"));
        link.phone->socket().sendBinaryMessage(incoming.mid(262144));
        link.phone->send({{"type", "put-end"}, {"id", "in"}});

        QTRY_COMPARE_WITH_TIMEOUT(link.phone->saved(), QStringList{QStringLiteral("in")}, 30000);
        QCOMPARE(contentOf(link.receiveDir + QStringLiteral("/in.bin")), incoming);
        QTRY_VERIFY(link.phone->files().count(link.files[0]->id) &&
                    link.phone->files().at(link.files[0]->id).complete);
        QCOMPARE(link.phone->files().at(link.files[0]->id).bytes, link.files[0]->bytes);
        QVERIFY(link.link->connected());
        // One pc request and no kNoInternet: the connection was never dropped.
        QCOMPARE(link.pcRequests(), 1);
        QVERIFY(!link.statuses.contains(PcLink::kNoInternet));
    }

    // A binary message over the limit inside a transfer leaves a hole in the file: the file is
    // dropped and never reported saved, and the next one arrives whole.
    void overLongBinaryMessageDropsTheFileBeingReceived()
    {
        Link link;
        QVERIFY(link.connectPhone());
        link.phone->send({{"type", "put-start"}, {"id", "holey"}, {"name", "holey.bin"}});
        link.phone->socket().sendBinaryMessage(pattern(1000));
        // 17 MB in one binary message, between two parts of holey.bin.
        link.phone->socket().sendBinaryMessage(QByteArray(17 * 1024 * 1024, 'b'));
        link.phone->socket().sendBinaryMessage(pattern(1000));
        link.phone->send({{"type", "put-end"}, {"id", "holey"}});
        link.phone->put(QStringLiteral("whole"), QStringLiteral("whole.bin"), pattern(5000));
        QTRY_COMPARE_WITH_TIMEOUT(link.phone->saved(), QStringList{QStringLiteral("whole")}, 30000);
        // holey.bin is not on disk: only the file that came whole is stored and reported.
        QCOMPARE(link.storedFiles(), QStringList{QStringLiteral("whole.bin")});
        QCOMPARE(link.received, QStringList{QStringLiteral("whole.bin")});
        QVERIFY(link.link->connected());
        QCOMPARE(link.pcRequests(), 1);
    }

    // A message whose frames never end (empty fragments, the fragments of a message already
    // being skipped, one frame of endless length) is given up after a bounded number of bytes:
    // the relay is sent close 1009 and the link reconnects as after any loss.
    void endlessMessageClosesTheLinkWithTooBig_data()
    {
        QTest::addColumn<QByteArray>("opening");
        QTest::addColumn<QByteArray>("filler");
        QByteArray empties;
        // 32768 empty continuation frames of two bytes each make a 65536-byte filler.
        for (int i = 0; i < 32768; ++i)
            empties += serverFrameHead(0x00, 0);
        const QByteArray fragment = serverFrameHead(0x00, 65536) + QByteArray(65536, 'f');
        // 0x01 starts a text message without the FIN bit, which the empty fragments then continue
        // forever.
        QTest::newRow("empty fragments") << serverFrameHead(0x01, 1) + "a" << empties;
        // 0x02 starts a binary message without FIN outside any transfer; each filler is four
        // 65536-byte continuation frames.
        QTest::newRow("fragments of a skipped message")
            << serverFrameHead(0x02, 65536) + QByteArray(65536, 'f') << fragment.repeated(4);
        // 0x82 is one final binary frame claiming 2^40 bytes, fed 262144 bytes at a time.
        QTest::newRow("one frame of endless length")
            << serverFrameHead(0x82, qint64(1) << 40) << QByteArray(262144, 'e');
    }
    void endlessMessageClosesTheLinkWithTooBig()
    {
        QFETCH(QByteArray, opening);
        QFETCH(QByteArray, filler);
        constexpr qint64 kBound = WebSocketReader::kDefaultMaxMessageOnWire;
        // What TCP and the sockets' buffers on both sides can hold beyond what the link read.
        constexpr qint64 kInFlight = 48 * 1024 * 1024;
        // A cap of four bounds ends the stream even if the link never gives up; the checks below
        // then reject the result.
        EndlessRelay relay(opening, filler, 4 * kBound);
        test::DebugCapture debug;
        Link link;
        // Set after the Link's own env, so start() dials this relay.
        test::ScopedEnv toRelay("TAMSU_RELAY", relay.base().toUtf8());
        link.link->start();
        QTRY_VERIFY_WITH_TIMEOUT(relay.stopped(), 240000);
        QCOMPARE(relay.closeCodes, QList<quint16>{WebSocketCloseCode::messageTooBig});
        // The link gave up after reading at least the bound, and the relay could not have sent
        // more than the bound plus what buffers hold.
        QVERIFY2(relay.sent >= kBound && relay.sent <= kBound + kInFlight,
                 qPrintable(QString::number(relay.sent)));
        QTRY_COMPARE(link.lastStatus(), PcLink::kNoInternet);
        QVERIFY(debug.anyContains(QStringLiteral("message too big")));
        // After 3 s the link reconnects; the second connection is quiet, so it joins and reports
        // kScanQr.
        link.clock.advance(3s);
        QTRY_COMPARE(relay.peer.requests.size(), 2);
        QTRY_COMPARE(link.lastStatus(), PcLink::kScanQr);
        QVERIFY(link.link->connected());
    }

    void disposeEndsEverything()
    {
        Link link;
        QVERIFY(link.connectPhone());
        // left records each member the relay sees leave; its second argument is the role.
        QSignalSpy left(&link.relay, &test::FakeRelay::left);
        const qsizetype reports = link.statuses.size();
        auto done = test::captureDone(link.link->dispose());
        QTRY_VERIFY(*done);
        QTRY_COMPARE(left.size(), 1);
        QCOMPARE(left.first().at(1).toString(), QStringLiteral("pc"));
        // A minute on the clock after dispose brings no report and no new request.
        link.clock.advance(60s);
        QTest::qWait(20);
        QCOMPARE(link.statuses.size(), reports);
        QCOMPARE(link.pcRequests(), 1);
    }

    void disposeDuringAWaitEndsTheLoop()
    {
        Link link;
        // The refusal puts the link into its 15 s wait before dispose is called.
        link.relay.setRefusal(403);
        std::weak_ptr<PcLink> weak = link.link;
        link.link->start();
        QTRY_COMPARE(link.lastStatus(), PcLink::kRefused);
        auto done = test::captureDone(link.link->dispose());
        QTRY_VERIFY(*done);
        // The Link's own reference goes, so the weak pointer shows whether anything else still
        // holds the client.
        link.link.reset();
        // Nothing holds the client any more: the loop has ended without waiting out its 15 s.
        QTRY_VERIFY(weak.expired());
        // No timer is left waiting on the clock.
        QCOMPARE(link.clock.pendingTimers(), 0);
    }
};

QTEST_GUILESS_MAIN(TestPcLink)
#include "tst_pc_link.moc"
