// Qt's headers come first: moc cannot read the standard library's <concepts> before them.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include "studio/phone/shared_file.h"

#include "support/fake_clock.h"
#include "support/page_server.h"
#include "support/task_capture.h"

using namespace tamsu;
using namespace std::chrono_literals;

namespace {

// Served at /png by the page server that initTestCase sets up, written as Base64 so the test
// source stays plain text.
const QByteArray kPng = QByteArray::fromBase64(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==");

QString dataUrl(const QByteArray &mime, const QByteArray &bytes)
{
    // Builds a Base64 data address in the form "data:<mime>;base64,<payload>". For example,
    // dataUrl("image/png", "P1") gives "data:image/png;base64,UDE=".
    return QStringLiteral("data:") + QString::fromLatin1(mime) + QStringLiteral(";base64,") +
           QString::fromLatin1(bytes.toBase64());
}

nlohmann::json src(const QString &address)
{
    // Wraps an address in the item shape buildSharedFiles reads: an object with a text "src". The
    // last rows of pageImages show that any other shape is dropped.
    return {{"src", address.toStdString()}};
}

QString idOf(const QByteArray &bytes)
{
    // The expected id of a record: the first 16 hex digits of the SHA-1 of its bytes. pageImages
    // checks each returned record against it, so equal bytes give equal ids.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().left(16));
}

QString write(const QString &path, const QByteArray &bytes)
{
    // Creates or truncates the file at path and writes the bytes. The path is returned whether or
    // not the open worked, so calls can sit inline in the lists passed to the code under test.
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

// "name|mime|bytes" per record, in order.
QStringList describe(const SharedFiles &files)
{
    QStringList lines;
    // Bytes go through fromLatin1 so short test payloads such as "P1" show up verbatim. The lines
    // keep the records' order, so comparing lists checks order as well as content.
    for (const std::shared_ptr<SharedFile> &file : files)
        lines << file->name + QLatin1Char('|') + file->mime + QLatin1Char('|') +
                     QString::fromLatin1(file->bytes);
    return lines;
}

SharedFiles await(QCoro::Task<SharedFiles> task)
{
    // captureResult starts the coroutine and stores its result in an optional reached through a
    // pointer. The wait pumps the event loop for up to 20 s.
    auto result = test::captureResult(std::move(task));
    if (!QTest::qWaitFor([&] { return result->has_value(); }, 20000))
        return {};
    return **result;
}

} // namespace

// Qt Test calls the private slots in order. m_server is started once in initTestCase and serves
// every later slot.
class TestSharedFile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_server.start());
        // The parameter after ";" is expected to be dropped: pageImages wants the plain type
        // "image/webp" and a .webp name.
        m_server.setPage(QStringLiteral("/webp"),
                         test::ServedPage{"webp-bytes", "image/webp; q=0.9", 200, {}});
        // An empty content type is treated as image/jpeg, as the "no content type counts as jpeg"
        // row expects.
        m_server.setPage(QStringLiteral("/bare"), test::ServedPage{"bare-bytes", "", 200, {}});
        m_server.setPage(QStringLiteral("/html"), test::ServedPage{"<p>page</p>", "text/html", 200, {}});
        m_server.setPage(QStringLiteral("/empty"), test::ServedPage{"", "image/png", 200, {}});
        // A 404 carries a body and an image type, so this page only passes if the status itself is
        // checked.
        m_server.setPage(QStringLiteral("/missing"), test::ServedPage{"gone", "image/png", 404, {}});
        m_server.setPage(QStringLiteral("/png"), test::ServedPage{kPng, "image/png", 200, {}});
    }

    void emptyInputs()
    {
        // Neither page items nor downloaded paths are given; both builders must return an empty
        // list instead of failing or waiting.
        QVERIFY(await(buildSharedFiles({}, {})).isEmpty());
        QVERIFY(await(sharedFilesFromPaths({})).isEmpty());
    }

    void pageImages_data()
    {
        QTest::addColumn<QStringList>("sources"); // "json:" rows are raw JSON items
        QTest::addColumn<QStringList>("expected");
        // The prefix every page image gets from options.stamp, formatted as year-month-day and
        // hour-minute-second. It is followed by a number and an extension taken from the type.
        const QString stamp = QStringLiteral("tamsu-20260304-050607-");
        QTest::newRow("png data address")
            << QStringList{dataUrl("image/png", "P1")} << QStringList{stamp + "1.png|image/png|P1"};
        // A data address without ";base64" is dropped. The dropped item takes no number, so the
        // gif is still 1.
        QTest::newRow("percent-encoded svg is skipped")
            << QStringList{QStringLiteral("data:image/svg+xml,%3Csvg%3E"), dataUrl("image/gif", "G")}
            << QStringList{stamp + "1.gif|image/gif|G"};
        // Base64 data of a non-image type is kept with its own mime, but its name falls back to
        // .jpg.
        QTest::newRow("other type in Base64 stays, named .jpg")
            << QStringList{dataUrl("text/plain", "T")} << QStringList{stamp + "1.jpg|text/plain|T"};
        // Characters outside the Base64 alphabet, and a data address with no comma before the
        // payload, both lead to the item being dropped.
        QTest::newRow("malformed Base64 and no comma are skipped")
            << QStringList{QStringLiteral("data:image/png;base64,@@@@"),
                           QStringLiteral("data:image/png;base64"), dataUrl("image/png", "ok")}
            << QStringList{stamp + "1.png|image/png|ok"};
        // "{HTTP}" is replaced with the page server's address in pageImages before the item is
        // built.
        QTest::newRow("webp with a parameter") << QStringList{QStringLiteral("{HTTP}/webp")}
                                               << QStringList{stamp + "1.webp|image/webp|webp-bytes"};
        QTest::newRow("no content type counts as jpeg") << QStringList{QStringLiteral("{HTTP}/bare")}
                                                        << QStringList{stamp + "1.jpg|image/jpeg|bare-bytes"};
        QTest::newRow("html, 404 and an empty body are skipped")
            << QStringList{QStringLiteral("{HTTP}/html"), QStringLiteral("{HTTP}/missing"),
                           QStringLiteral("{HTTP}/empty")}
            << QStringList();
        // A failed fetch takes no number: the third item is named 2, not 3.
        QTest::newRow("the second of three fails: 1 and 2")
            << QStringList{dataUrl("image/png", "A"), QStringLiteral("{HTTP}/missing"),
                           dataUrl("image/png", "C")}
            << QStringList{stamp + "1.png|image/png|A", stamp + "2.png|image/png|C"};
        QTest::newRow("other schemes and items that are no object with a text src")
            << QStringList{QStringLiteral("ftp://example.com/a.png"), QStringLiteral("json:42"),
                           QStringLiteral("json:{\"src\":7}"), QStringLiteral("json:{\"href\":\"x\"}")}
            << QStringList();
        // Duplicates are found by content. The repeat is not offered, but unlike a failure it
        // still uses up number 2, so "new" is 3.
        QTest::newRow("the same image twice is offered once, numbering goes on")
            << QStringList{dataUrl("image/png", "same"), dataUrl("image/png", "same"),
                           dataUrl("image/png", "new")}
            << QStringList{stamp + "1.png|image/png|same", stamp + "3.png|image/png|new"};
    }
    void pageImages()
    {
        QFETCH(QStringList, sources);
        QFETCH(QStringList, expected);
        std::vector<nlohmann::json> items;
        // The source is taken by value so replacing the placeholder leaves the fetched list
        // untouched.
        for (QString source : sources) {
            if (source.startsWith(QLatin1String("json:"))) {
                // mid(5) removes "json:"; the rest must be valid JSON, since parse throws
                // otherwise.
                items.push_back(nlohmann::json::parse(source.mid(5).toStdString()));
                continue;
            }
            if (source.startsWith(QLatin1String("{HTTP}")))
                source = m_server.httpUrl(source.mid(6)).toString();
            items.push_back(src(source));
        }
        SharedFileOptions options;
        // A fixed stamp makes the expected names exact; without it the names follow the time of
        // the call.
        options.stamp = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7));
        const SharedFiles files = await(buildSharedFiles(items, {}, options));
        QCOMPARE(describe(files), expected);
        for (const std::shared_ptr<SharedFile> &file : files) {
            // Every record returned starts selected, and its id is derived from its bytes alone.
            QVERIFY(file->selected);
            QCOMPARE(file->id, idOf(file->bytes));
        }
    }

    void stampIsTheLocalTimeOfTheCall()
    {
        // Taken just before the call, so the stamp in the names can only be this time or slightly
        // later.
        const QDateTime before = QDateTime::currentDateTime();
        const SharedFiles files =
            await(buildSharedFiles({src(dataUrl("image/png", "a")), src(dataUrl("image/png", "b"))}, {}));
        QCOMPARE(files.size(), 2);
        static const QRegularExpression s_name(QStringLiteral("^tamsu-(\\d{8}-\\d{6})-(\\d)\\.png$"));
        const QRegularExpressionMatch first = s_name.match(files[0]->name);
        const QRegularExpressionMatch second = s_name.match(files[1]->name);
        QVERIFY(first.hasMatch() && second.hasMatch());
        // Both names carry the same stamp, so it is taken once per call and not per file.
        QCOMPARE(first.captured(1), second.captured(1));
        const QDateTime stamped = QDateTime::fromString(first.captured(1), QStringLiteral("yyyyMMdd-HHmmss"));
        // The stamp is parsed as local time, like currentDateTime. Two seconds of slack covers a
        // slow run.
        QVERIFY(qAbs(stamped.secsTo(before)) <= 2);
    }

    void slowPageImageIsSkippedAfterFifteenSeconds()
    {
        // Accepts connections but never answers, so the fetch can only end through the
        // clock-driven timeout.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        test::FakeClock clock;
        SharedFileOptions options;
        options.clock = &clock;
        const QString slow = QStringLiteral("http://127.0.0.1:%1/slow.png").arg(silent.serverPort());
        auto result = test::captureResult(
            buildSharedFiles({src(slow), src(dataUrl("image/png", "after"))}, {}, options));
        // The request must reach the server before the clock moves, or the advance would happen
        // before the timeout starts.
        QTRY_VERIFY(silent.hasPendingConnections());
        QTest::qWait(50);
        // At 14 s the slow fetch is still pending; the short waits let queued work run before the
        // result is checked.
        clock.advance(14s);
        QTest::qWait(50);
        QVERIFY(!result->has_value());
        // The total reaches 15 s and the fetch is given up. The data image after it is still named
        // -1, because the dropped fetch took no number.
        clock.advance(1s);
        QTRY_VERIFY(result->has_value());
        QCOMPARE(result->value().size(), 1);
        QVERIFY(result->value().first()->name.endsWith(QLatin1String("-1.png")));
    }

    void downloadedImages()
    {
        // Downloaded paths keep their file names, percent-decoded. Page images come first in the
        // result, then downloads in the order given.
        QTemporaryDir dir;
        const QString kept = write(dir.filePath(QStringLiteral("look.png")), "L");
        const QString escaped = write(dir.filePath(QStringLiteral("a%20b.webp")), "E");
        const QString badEscape = write(dir.filePath(QStringLiteral("100%.png")), "B");
        const QString deleted = write(dir.filePath(QStringLiteral("gone.png")), "G");
        // Removed so its path points at nothing; that path is left out of the result.
        QFile::remove(deleted);
        const QString alsoOnPage = write(dir.filePath(QStringLiteral("dup.png")), "page");
        SharedFileOptions options;
        options.stamp = QDateTime(QDate(2026, 12, 31), QTime(23, 59, 58));
        const SharedFiles files = await(buildSharedFiles(
            {src(dataUrl("image/png", "page"))}, {kept, deleted, escaped, badEscape, alsoOnPage}, options));
        QCOMPARE(describe(files), (QStringList{QStringLiteral("tamsu-20261231-235958-1.png|image/png|page"),
                                               QStringLiteral("look.png|image/png|L"),
                                               QStringLiteral("a b.webp|image/webp|E")}));
    }

    void pickedFiles()
    {
        // Each path is checked for existence and kind, then for duplicate content. Types come from
        // the extension regardless of case, and unknown ones become application/octet-stream.
        QTemporaryDir dir;
        const QString movie = write(dir.filePath(QStringLiteral("CLIP.MOV")), "movie");
        const QString plain = write(dir.filePath(QStringLiteral("README")), "text");
        const QString twice = write(dir.filePath(QStringLiteral("copy.png")), "movie");
        const QString folder = dir.filePath(QStringLiteral("folder.png"));
        // A directory with an image-like name, so skipping it depends on its kind and not on its
        // name.
        QVERIFY(QDir().mkpath(folder));
        const SharedFiles files = await(
            sharedFilesFromPaths({movie, dir.filePath(QStringLiteral("missing.png")), folder, plain, twice}));
        QCOMPARE(describe(files), (QStringList{QStringLiteral("CLIP.MOV|video/quicktime|movie"),
                                               QStringLiteral("README|application/octet-stream|text")}));
        QVERIFY(files[0]->selected && files[1]->selected);
        QVERIFY(!files[0]->isImage());
    }

private:
    test::PageServer m_server;
};

// Runs the test with a QCoreApplication only. The moc include is needed because the Q_OBJECT class
// lives in this .cpp file.
QTEST_GUILESS_MAIN(TestSharedFile)
#include "tst_shared_file.moc"
