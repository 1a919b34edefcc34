// The share bridge: what a page hands over becomes files in the temporary folder, the share
// sheet is asked with them, and the outcome is told in a snack bar.
#include "screens/in_app_browser/in_app_share_bridge.h"
#include "support/debug_capture.h"
#include "support/fake_folders.h"
#include "support/page_server.h"
#include "support/task_capture.h"
#include "utils/clock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <deque>

using namespace tamsu;
using namespace tamsu::test;
using Json = nlohmann::json;

// Registering these types lets them serve as QTest data columns and be read back with QFETCH.
Q_DECLARE_METATYPE(nlohmann::json)
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(tamsu::ShareResult)

namespace {

// A share sheet that records what it was asked and answers from a queue (success when empty).
struct RecordingSheet {
    // Every request the bridge made, in call order; the tests read files, subject and text from
    // it.
    QList<ShareRequest> requests;
    // Answers are used front first; each share consumes one, and once the queue is empty each
    // share gets success.
    std::deque<ShareResult> answers;

    InAppShareBridge::ShareSheetFunction function()
    {
        // The lambda captures `this`; it stays valid after init reassigns m_sheet, because
        // assignment keeps the member at the same address.
        return [this](ShareRequest request) -> QCoro::Task<ShareResult> {
            requests << request;
            ShareResult answer = ShareResult::success;
            if (!answers.empty()) {
                answer = answers.front();
                answers.pop_front();
            }
            co_return answer;
        };
    }
};

QString dataAddress(const QByteArray &mime, const QByteArray &bytes)
{
    // For example, dataAddress("image/png", "one") gives "data:image/png;base64,b25l".
    return QString::fromLatin1("data:" + mime + ";base64," + bytes.toBase64());
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    // The marker makes a missing or unreadable file show up as a content mismatch rather than as
    // an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

} // namespace

class TestInAppShareBridge : public QObject {
    Q_OBJECT
private:
    // Root for the per-test temporary folders set in init.
    QTemporaryDir m_temp;
    // Its temporaryFolder is where the items test expects every written file to land.
    FakeFolders m_folders;
    PageServer m_server;
    RecordingSheet m_sheet;
    // Rebuilt in init, so no sharing state survives from one test or row to the next.
    std::unique_ptr<InAppShareBridge> m_bridge;

    // Shares and waits until the share has ended; the snack bars it asked for.
    QList<InAppSnack> share(const QStringList &items, std::optional<QString> caption)
    {
        QList<InAppSnack> snacks;
        // The bridge is the connection's context, and the lambda appends to this call's local
        // list.
        QObject::connect(m_bridge.get(), &InAppShareBridge::snackRequested, m_bridge.get(),
                         [&snacks](const InAppSnack &snack) { snacks << snack; });
        auto done = captureDone(m_bridge->shareMultipleFiles(items, std::move(caption)));
        // QTRY macros return from the enclosing function on failure, so they are wrapped in a void
        // lambda because share itself returns a list.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(*done, 20000); }();
        // Disconnecting stops later emissions from writing into this call's list after it has
        // returned.
        QObject::disconnect(m_bridge.get(), &InAppShareBridge::snackRequested, m_bridge.get(), nullptr);
        return snacks;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_temp.isValid());
        QVERIFY(m_server.start());
        // The charset parameter is served on purpose; the stored MIME type must drop it and read
        // "image/png".
        m_server.setPage(QStringLiteral("/photo.png"),
                         ServedPage{"PNGBYTES", "image/png; charset=binary", 200, {}});
        // An empty content type is expected to fall back to image/jpeg.
        m_server.setPage(QStringLiteral("/untyped"), ServedPage{"RAW", "", 200, {}});
        m_server.setPage(QStringLiteral("/missing"), ServedPage{"gone", "text/plain", 404, {}});
    }

    void init()
    {
        // Each test and row gets its own folder; for example, items with the tag "no MIME type is
        // a JPEG" gives "tmp-itemsno-MIME-type-is-a-JPEG".
        m_folders.temporaryFolder =
            m_temp.filePath(QStringLiteral("tmp-%1").arg(QTest::currentTestFunction()) +
                            QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
        m_sheet = RecordingSheet();
        m_bridge = std::make_unique<InAppShareBridge>(m_sheet.function(), Clock::system());
    }

    void items_data()
    {
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QStringList>("mimeTypes");
        QTest::addColumn<QStringList>("extensions");
        QTest::addColumn<QList<QByteArray>>("bytes");

        // The suffix number is the item's 1-based position in the list, and an unknown MIME type
        // still gets the .jpg extension.
        QTest::newRow("three data addresses, numbered in order")
            << QStringList{dataAddress("image/png", "one"), dataAddress("application/pdf", "two"),
                           dataAddress("text/x-unknown", "three")}
            << QStringList{QStringLiteral("image/png"), QStringLiteral("application/pdf"),
                           QStringLiteral("text/x-unknown")}
            << QStringList{QStringLiteral("_1.png"), QStringLiteral("_2.pdf"), QStringLiteral("_3.jpg")}
            << QList<QByteArray>{"one", "two", "three"};
        QTest::newRow("no MIME type is a JPEG")
            << QStringList{QStringLiteral("data:;base64,") +
                           QString::fromLatin1(QByteArray("pic").toBase64())}
            << QStringList{QStringLiteral("image/jpeg")} << QStringList{QStringLiteral("_1.jpg")}
            << QList<QByteArray>{"pic"};
        // Only the fifth item is kept, and its name ends in _5.gif: numbering counts skipped items
        // too.
        QTest::newRow("a charset parameter, line breaks and other schemes are skipped")
            << QStringList{QStringLiteral("data:text/plain;charset=utf-8;base64,") +
                               QString::fromLatin1(QByteArray("x").toBase64()),
                           QStringLiteral("data:image/png;base64,AAAA\nAAAA"),
                           QStringLiteral("ftp://host/file.png"),
                           QStringLiteral("blob:https://a.example/123"), dataAddress("image/gif", "kept")}
            << QStringList{QStringLiteral("image/gif")} << QStringList{QStringLiteral("_5.gif")}
            << QList<QByteArray>{"kept"};
        // The "@" items become server URLs in items(); the 404 at position 2 is dropped, so the
        // names end in _1.png and _3.jpg.
        QTest::newRow("web addresses: 404 skipped, content type without parameters, JPEG without one")
            << QStringList{QStringLiteral("@/photo.png"), QStringLiteral("@/missing"),
                           QStringLiteral("@/untyped")}
            << QStringList{QStringLiteral("image/png"), QStringLiteral("image/jpeg")}
            << QStringList{QStringLiteral("_1.png"), QStringLiteral("_3.jpg")}
            << QList<QByteArray>{"PNGBYTES", "RAW"};
    }

    void items()
    {
        QFETCH(QStringList, items);
        QFETCH(QStringList, mimeTypes);
        QFETCH(QStringList, extensions);
        QFETCH(QList<QByteArray>, bytes);
        for (QString &item : items) {
            if (item.startsWith(u'@'))
                item = m_server.httpUrl(item.mid(1)).toString();
        }
        const QList<InAppSnack> snacks = share(items, std::nullopt);
        QCOMPARE(m_sheet.requests.size(), 1);
        const QList<ShareFile> files = m_sheet.requests.first().files;
        QCOMPARE(files.size(), mimeTypes.size());
        // A name is tamsu_, 13 digits, 6 lowercase letters or digits, the item number and the
        // extension.
        static const QRegularExpression kName(QStringLiteral("^tamsu_\\d{13}_[a-z0-9]{6}_\\d+\\.[a-z]+$"));
        for (int i = 0; i < files.size(); ++i) {
            const QFileInfo info(files[i].path);
            QCOMPARE(info.absolutePath(), QDir(*m_folders.temporaryFolder).absolutePath());
            QVERIFY2(kName.match(info.fileName()).hasMatch(), qPrintable(info.fileName()));
            QVERIFY2(info.fileName().endsWith(extensions[i]), qPrintable(info.fileName()));
            QCOMPARE(files[i].mimeType, mimeTypes[i]);
            QCOMPARE(contents(files[i].path), bytes[i]);
        }
        QCOMPARE(snacks.size(), 1);
        QVERIFY(snacks[0].success);
        QCOMPARE(snacks[0].text, QStringLiteral("Shared %1 file(s) successfully!").arg(files.size()));
        // A successful share's snack lasts 2000 ms; failures use 3000 ms.
        QCOMPARE(snacks[0].duration, std::chrono::milliseconds(2000));
        QVERIFY(!m_bridge->isSharing());
        QVERIFY(!m_bridge->shareStatus());
    }

    void failures_data()
    {
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QString>("snack");
        QTest::newRow("nothing usable") << QStringList{QStringLiteral("mailto:x@example.org")}
                                        << QStringLiteral("Share failed: No valid files to share");
        // One undecodable item fails the whole share even though the first item is valid, and the
        // sheet is never asked.
        QTest::newRow("Base64 that does not decode")
            << QStringList{dataAddress("image/png", "ok"), QStringLiteral("data:image/png;base64,%%%")}
            << QStringLiteral("Share failed: the file's Base64 text cannot be decoded");
        QTest::newRow("unreachable server")
            << QStringList{QStringLiteral("http://127.0.0.1:1/a.png")} << QStringLiteral("Share failed: ");
    }

    void failures()
    {
        QFETCH(QStringList, items);
        QFETCH(QString, snack);
        DebugCapture log;
        // A caption is passed to show that it does not change the failure path.
        const QList<InAppSnack> snacks = share(items, QStringLiteral("caption"));
        QCOMPARE(m_sheet.requests.size(), 0);
        QCOMPARE(snacks.size(), 1);
        QVERIFY(!snacks[0].success);
        QVERIFY2(snacks[0].text.startsWith(snack), qPrintable(snacks[0].text));
        QCOMPARE(snacks[0].duration, std::chrono::milliseconds(3000));
        QVERIFY(log.anyContains(QStringLiteral("Share error: ")));
        QVERIFY(!m_bridge->isSharing());
    }

    // The caption is the subject and the text; without one the subject is the default. An
    // empty caption is still a caption.
    void captions_data()
    {
        // The arguments are raw JSON as the page script sends them, handed straight to the handler
        // named in the row.
        QTest::addColumn<Json>("arguments");
        QTest::addColumn<QString>("handler");
        QTest::addColumn<std::optional<QString>>("subject");
        QTest::addColumn<std::optional<QString>>("text");
        const std::string item = dataAddress("image/png", "p").toStdString();
        QTest::newRow("one argument")
            << Json::array({item}) << QStringLiteral("shareHandler")
            << std::optional(QStringLiteral("Shared from Tamsu Studio")) << std::optional<QString>();
        // An empty string is kept as an empty subject and text, not replaced by the default.
        QTest::newRow("empty caption from the page script")
            << Json::array({Json::array({item}), ""}) << QStringLiteral("shareMultipleHandler")
            << std::optional(QString()) << std::optional(QString());
        QTest::newRow("null caption")
            << Json::array({item, nullptr}) << QStringLiteral("shareHandler")
            << std::optional(QStringLiteral("Shared from Tamsu Studio")) << std::optional<QString>();
        QTest::newRow("caption, one address to the multiple handler")
            << Json::array({item, "Look"}) << QStringLiteral("shareMultipleHandler")
            << std::optional(QStringLiteral("Look")) << std::optional(QStringLiteral("Look"));
    }

    void captions()
    {
        QFETCH(Json, arguments);
        QFETCH(QString, handler);
        QFETCH(std::optional<QString>, subject);
        QFETCH(std::optional<QString>, text);
        // The handlers return null at once while the share goes on in the background, which is why
        // isSharing is still true right after.
        const Json answer = handler == QLatin1String("shareHandler")
                                ? m_bridge->handleShare(arguments)
                                : m_bridge->handleShareMultiple(arguments);
        QVERIFY(answer.is_null());
        QVERIFY(m_bridge->isSharing());
        QTRY_VERIFY(!m_bridge->isSharing());
        QCOMPARE(m_sheet.requests.size(), 1);
        QCOMPARE(m_sheet.requests[0].subject, subject);
        QCOMPARE(m_sheet.requests[0].text, text);
    }

    void secondShareWhileSharingIsDropped()
    {
        DebugCapture log;
        QStringList statuses;
        QObject::connect(m_bridge.get(), &InAppShareBridge::changed, m_bridge.get(), [&] {
            if (m_bridge->shareStatus())
                statuses << *m_bridge->shareStatus();
        });
        // The second call comes while the first share is still running, so it is dropped with a
        // log line and never reaches the sheet.
        m_bridge->handleShare(Json::array({dataAddress("image/png", "a").toStdString()}));
        m_bridge->handleShare(Json::array({dataAddress("image/png", "b").toStdString()}));
        QVERIFY(log.anyContains(QStringLiteral("Share already in progress, ignoring request")));
        QTRY_VERIFY(!m_bridge->isSharing());
        QCOMPARE(m_sheet.requests.size(), 1);
        QCOMPARE(contents(m_sheet.requests[0].files[0].path), QByteArray("a"));
        // Statuses are recorded only when one is set, and all three belong to the first share.
        QCOMPARE(statuses, (QStringList{QStringLiteral("Preparing 1 file(s)..."),
                                        QStringLiteral("Processing file 1 of 1..."),
                                        QStringLiteral("Opening share dialog...")}));
    }

    void dismissedAndUnavailableShowNothing_data()
    {
        QTest::addColumn<ShareResult>("answer");
        QTest::addColumn<bool>("logged");
        QTest::newRow("dismissed") << ShareResult::dismissed << true;
        // Neither answer produces a snack; only a dismissal is logged.
        QTest::newRow("unavailable") << ShareResult::unavailable << false;
    }

    void dismissedAndUnavailableShowNothing()
    {
        QFETCH(ShareResult, answer);
        QFETCH(bool, logged);
        DebugCapture log;
        m_sheet.answers.push_back(answer);
        const QList<InAppSnack> snacks = share({dataAddress("image/png", "a")}, std::nullopt);
        QCOMPARE(m_sheet.requests.size(), 1);
        QCOMPARE(snacks.size(), 0);
        QCOMPARE(log.anyContains(QStringLiteral("Share was dismissed by user")), logged);
    }
};

QTEST_GUILESS_MAIN(TestInAppShareBridge)
#include "tst_in_app_share_bridge.moc"
