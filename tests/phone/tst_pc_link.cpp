// Qt's headers come first: moc cannot read the standard library's <concepts> before them.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "studio/phone/pc_link.h"

#include "support/debug_capture.h"
#include "support/fake_clock.h"
#include "support/fake_relay.h"
#include "support/scoped_env.h"
#include "support/shared_file_record.h"
#include "support/task_capture.h"

using namespace tamsu;
using namespace std::chrono_literals;

namespace {

const QString kToken = QStringLiteral("secret token&=1");

std::shared_ptr<SharedFile> record(const QString &name, const QByteArray &bytes,
                                   const QString &mime = QStringLiteral("image/png"))
{
    return test::sharedFileRecord(name, bytes, mime);
}

QByteArray pattern(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 131) >> 3);
    return bytes;
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A client, a relay and a phone, with a hand-driven clock.
class Link {
public:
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
        phone = std::make_unique<test::FakePhone>(relay, link->roomId());
    }
    ~Link()
    {
        // The socket's closing handshake runs on this link's clock: every wait of the link must
        // end before the clock goes, which is when nothing holds the link any more.
        if (link && !link->disposed())
            (void)test::captureDone(link->dispose());
        const std::weak_ptr<PcLink> gone = std::exchange(link, nullptr);
        QTest::qWaitFor([&] { return gone.expired(); }, 10000);
    }

    // Started, and a phone in the room that has been sent the first offer.
    bool connectPhone()
    {
        link->start();
        if (!QTest::qWaitFor([&] { return relay.members(link->roomId(), QStringLiteral("pc")) == 1; }, 10000))
            return false;
        phone->join();
        return QTest::qWaitFor([&] { return !phone->messagesOfType(QStringLiteral("offer")).isEmpty(); },
                               10000);
    }
    // Upgrade requests of the client (the phone's are left out).
    int pcRequests() const
    {
        int count = 0;
        for (const test::FakeRelay::Join &join : relay.requests())
            count += join.role == QLatin1String("pc") ? 1 : 0;
        return count;
    }
    QString lastStatus() const { return statuses.isEmpty() ? QString() : statuses.last(); }
    QStringList storedFiles() const { return QDir(receiveDir).entryList(QDir::Files, QDir::Name); }

    test::FakeRelay relay;
    test::ScopedEnv env;
    test::FakeClock clock;
    QTemporaryDir dir;
    QString receiveDir;
    SharedFiles files;
    QStringList statuses;
    QStringList received;
    std::shared_ptr<PcLink> link;
    std::unique_ptr<test::FakePhone> phone;
};

} // namespace

class TestPcLink : public QObject {
    Q_OBJECT
private Q_SLOTS:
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
        link.files[1]->selected = false;
        link.files << record(QStringLiteral("c \"q\".jpg"), "C", "image/jpeg");
        QVERIFY(link.connectPhone());
        QCOMPARE(link.lastStatus(), PcLink::kPhoneConnected);
        const QString offer = link.phone->texts().last();
        QCOMPARE(offer, QStringLiteral(
                            "{\"type\":\"offer\",\"files\":[{\"id\":\"%1\",\"name\":\"a.png\",\"size\":4,"
                            "\"mime\":\"image/png\"},{\"id\":\"%2\",\"name\":\"c \\\"q\\\".jpg\",\"size\":1,"
                            "\"mime\":\"image/jpeg\"}]}")
                            .arg(link.files[0]->id, link.files[2]->id));

        // Every change of the selection goes out at once, an empty list too.
        link.files[0]->selected = false;
        link.files[2]->selected = false;
        link.link->sendOffer();
        QTRY_COMPARE(link.phone->texts().last(), QStringLiteral("{\"type\":\"offer\",\"files\":[]}"));
    }

    void getSendsTheFile_data()
    {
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
        const qsizetype before = link.phone->log().size();
        link.phone->get(link.files[0]->id);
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
        link.files[0]->selected = false; // deselected after the offer
        link.phone->get(link.files[0]->id);
        link.phone->get(QStringLiteral("0000000000000000"));
        link.phone->send({{"type", "get"}, {"id", 42}});
        link.phone->get(link.files[1]->id);
        QTRY_VERIFY(link.phone->files().count(link.files[1]->id));
        QTRY_VERIFY(link.phone->files().at(link.files[1]->id).complete);
        QCOMPARE(link.phone->files().size(), size_t(1));
    }

    void filesGoOutOneAfterAnother()
    {
        Link link;
        link.files << record(QStringLiteral("big.bin"), pattern(5 * 262144))
                   << record(QStringLiteral("s.bin"), "s");
        QVERIFY(link.connectPhone());
        const qsizetype before = link.phone->log().size();
        link.phone->get(link.files[0]->id);
        link.phone->get(link.files[1]->id);
        link.link->sendOffer();
        QTRY_VERIFY(link.phone->files().size() == 2 && link.phone->files().at(link.files[1]->id).complete);
        QTRY_VERIFY(link.phone->log().size() >= before + 11);
        QStringList sequence = link.phone->log().mid(before);
        sequence.removeAll(QStringLiteral("text:offer"));
        QCOMPARE(sequence.first(), QStringLiteral("text:file-start"));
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
        QVERIFY(QDir().mkpath(link.receiveDir));
        QFile taken(link.receiveDir + QStringLiteral("/taken.png"));
        QVERIFY(taken.open(QIODevice::WriteOnly));
        taken.write("keep me");
        taken.close();
        QVERIFY(link.connectPhone());

        const QByteArray bytes = pattern(3 * 262144 + 17);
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
        link.phone->socket().sendBinaryMessage("stray bytes");
        link.phone->put(QStringLiteral("a"), QStringLiteral("a.txt"), "first", 262144, false);
        link.phone->send({{"type", "put-end"}, {"id", "other"}});
        link.phone->send({{"type", "put-end"}, {"id", 7}});
        link.phone->socket().sendBinaryMessage(" more");
        link.phone->send({{"type", "put-end"}, {"id", "a"}});
        QTRY_COMPARE(link.phone->saved(), QStringList{QStringLiteral("a")});
        QCOMPARE(contentOf(link.receiveDir + QStringLiteral("/a.txt")), QByteArray("first more"));
        QCOMPARE(link.received, QStringList{QStringLiteral("a.txt")});
    }

    void halfReceivedFileIsDeleted_data()
    {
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
        QTRY_COMPARE(link.storedFiles(), QStringList{QStringLiteral("half.bin")});
        QTRY_COMPARE(QFileInfo(link.receiveDir + QStringLiteral("/half.bin")).size(), qint64(300000));
        if (road == QLatin1String("put-start")) {
            link.phone->put(QStringLiteral("next"), QStringLiteral("next.bin"), "n");
            QTRY_COMPARE(link.storedFiles(), QStringList{QStringLiteral("next.bin")});
            return;
        }
        if (road == QLatin1String("peer-left"))
            link.phone->socket().close();
        else if (road == QLatin1String("close"))
            link.relay.cut(link.link->roomId(), QStringLiteral("pc"));
        else if (road == QLatin1String("cut"))
            link.relay.cut(link.link->roomId(), QStringLiteral("pc"), true);
        else
            (void)test::captureDone(link.link->dispose());
        QTRY_VERIFY(link.storedFiles().isEmpty());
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
        link.relay.cut(link.link->roomId(), QStringLiteral("pc"), abrupt);
        QTRY_COMPARE(link.lastStatus(), PcLink::kNoInternet);
        QVERIFY(!link.link->connected());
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
        link.relay.setRefusal(401);
        link.link->start();
        QTRY_COMPARE(link.lastStatus(), PcLink::kRefused);
        QCOMPARE(link.lastStatus(),
                 QStringLiteral("Send to phone isn't available for this sign-in yet. Retrying\u2026"));
        QVERIFY(debug.lines().contains(QStringLiteral("[TAMSU] phone link refused: 401")));
        link.clock.advance(14900ms);
        QTest::qWait(20);
        QCOMPARE(link.pcRequests(), 1);
        link.relay.setRefusal(0);
        link.clock.advance(100ms);
        QTRY_COMPARE(link.lastStatus(), PcLink::kScanQr);
        QCOMPARE(link.pcRequests(), 2);
        for (const QString &line : debug.lines())
            QVERIFY2(!line.contains(QStringLiteral("secret")), qPrintable(line));
    }

    void lostRelayIsRetriedForEver()
    {
        test::DebugCapture debug;
        Link link;
        test::ScopedEnv nowhere("TAMSU_RELAY", QByteArray("http://127.0.0.1:1"));
        link.link->start();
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
        for (const char *text : {"not json", "[1,2]", "{\"type\":5}", "{\"type\":\"unknown\"}",
                                 "\"peer-joined\"", "{\"type\":\"put-start\"}", "{\"type\":\"put-end\"}"})
            link.phone->socket().sendTextMessage(QString::fromLatin1(text));
        // Nested 100,000 deep: copying such a message recursed once per level and overflowed the
        // stack; it is refused while parsing.
        const QString deep = QString(100000, QLatin1Char('[')) + QString(100000, QLatin1Char(']'));
        link.phone->socket().sendTextMessage(
            QStringLiteral("{\"type\":\"put-start\",\"id\":\"d\",\"x\":%1}").arg(deep));
        link.phone->socket().sendTextMessage(QStringLiteral("{\"type\":\"put-end\",\"id\":%1}").arg(deep));
        for (int i = 0; i < 200; ++i)
            link.phone->get(QStringLiteral("%1").arg(i, 16, 10, QLatin1Char('0')));
        link.phone->get(link.files[0]->id);
        QTRY_VERIFY(link.phone->files().count(link.files[0]->id));
        QTRY_VERIFY(link.phone->files().at(link.files[0]->id).complete);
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
        link.phone->socket().sendBinaryMessage(QByteArray(17 * 1024 * 1024, 'b'));
        link.phone->socket().sendBinaryMessage(pattern(1000));
        link.phone->send({{"type", "put-end"}, {"id", "holey"}});
        link.phone->put(QStringLiteral("whole"), QStringLiteral("whole.bin"), pattern(5000));
        QTRY_COMPARE_WITH_TIMEOUT(link.phone->saved(), QStringList{QStringLiteral("whole")}, 30000);
        QCOMPARE(link.storedFiles(), QStringList{QStringLiteral("whole.bin")});
        QCOMPARE(link.received, QStringList{QStringLiteral("whole.bin")});
        QVERIFY(link.link->connected());
        QCOMPARE(link.pcRequests(), 1);
    }

    void disposeEndsEverything()
    {
        Link link;
        QVERIFY(link.connectPhone());
        QSignalSpy left(&link.relay, &test::FakeRelay::left);
        const qsizetype reports = link.statuses.size();
        auto done = test::captureDone(link.link->dispose());
        QTRY_VERIFY(*done);
        QTRY_COMPARE(left.size(), 1);
        QCOMPARE(left.first().at(1).toString(), QStringLiteral("pc"));
        link.clock.advance(60s);
        QTest::qWait(20);
        QCOMPARE(link.statuses.size(), reports);
        QCOMPARE(link.pcRequests(), 1);
    }

    void disposeDuringAWaitEndsTheLoop()
    {
        Link link;
        link.relay.setRefusal(403);
        std::weak_ptr<PcLink> weak = link.link;
        link.link->start();
        QTRY_COMPARE(link.lastStatus(), PcLink::kRefused);
        auto done = test::captureDone(link.link->dispose());
        QTRY_VERIFY(*done);
        link.link.reset();
        // Nothing holds the client any more: the loop has ended without waiting out its 15 s.
        QTRY_VERIFY(weak.expired());
        QCOMPARE(link.clock.pendingTimers(), 0);
    }
};

QTEST_GUILESS_MAIN(TestPcLink)
#include "tst_pc_link.moc"
