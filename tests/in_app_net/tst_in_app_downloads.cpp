/*
 * Tests the in-app download queue and its file-name helpers from outside, against a local HTTP
 * server, hand-written raw HTTP peers, data and blob addresses, and a fake web view. Each test
 * gets a fresh temporary tree whose Documents and Pictures folders are handed to a fake folder
 * provider, a server with five fixed routes, a queue on the system clock, and captured debug
 * output. Tests start downloads through the queue's entry points, then poll until the queue stops
 * processing. They then check the saved files, the log lines, the emitted signals and the progress
 * labels.
 */
#include "screens/in_app_browser/in_app_download_queue.h"
#include "screens/in_app_browser/in_app_file_names.h"

#include "support/debug_capture.h"
#include "support/fake_clock.h"
#include "support/fake_folders.h"
#include "support/fake_web_view_controller.h"
#include "support/raw_http_peer.h"
#include "utils/clock.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tamsu;
using namespace std::chrono_literals;

// Lets NavigationDecision be a QTest data column and a QFETCH target in
// interceptsDownloadNavigations.
Q_DECLARE_METATYPE(NavigationDecision)

namespace {

// Body served as image/png and built into data addresses: a fixed 16-byte head followed by 300
// filler bytes, so its base64 form is long enough for the line-break inserts in
// savesDataAddresses_data.
const QByteArray kPng = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452") + QByteArray(300, '\x11');
const QByteArray kPdf = QByteArray("%PDF-1.4 test document");
// Every saved name must match this: the prefix, 13 digits, six lower-case letters or digits, a
// "_1" index, then an optional dot and alphanumeric extension. The fixed part is 6 + 13 + 1 + 6 +
// 2 = 28 characters.
const QRegularExpression kSavedName(QStringLiteral("^tamsu_\\d{13}_[a-z0-9]{6}_1(\\.[A-Za-z0-9]+)?$"));

QString pngDataAddress()
{
    // The prefix is 22 characters long, so any position from 22 on falls inside the base64
    // payload.
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(kPng.toBase64());
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    // An unreadable file yields a marker instead of empty bytes, so a missing file never compares
    // equal to empty content.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

// Each test slot runs between init and cleanup, so every test starts with empty folders, a fresh
// queue and no recorded labels or snack texts.
class TestInAppDownloads : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<test::FakeFolders> m_folders;
    std::unique_ptr<QHttpServer> m_server;
    // Filled from listen(), which returns 0 when binding fails; init checks for that.
    quint16 m_port = 0;
    std::unique_ptr<InAppDownloadQueue> m_queue;
    std::unique_ptr<test::DebugCapture> m_debug;
    QStringList m_labels;
    // Texts carried by runSaved, one per finished run that saved something.
    QStringList m_snacks;

    QString folder() const { return m_root->filePath(QStringLiteral("Documents/Tamsu")); }
    QString album() const { return m_root->filePath(QStringLiteral("Pictures/Tamsu")); }
    static QStringList filesIn(const QString &path)
    {
        // Lists plain and hidden files only, sorted by name; subfolders are never counted, so a
        // count of zero shows no file landed directly there.
        return QDir(path).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
    QString url(const QString &pathAndQuery) const
    {
        // Calling url(QString()) gives the bare origin, which interceptsDownloadNavigations
        // substitutes for %1.
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(pathAndQuery);
    }
    void serve(const QString &path, const QByteArray &type, const QByteArray &body,
               QHttpServerResponder::StatusCode status = QHttpServerResponder::StatusCode::Ok)
    {
        // The route captures its arguments by value, so later test code cannot change what the
        // server answers. An empty type picks the response constructor without a content type.
        m_server->route(path, [=] {
            return type.isEmpty() ? QHttpServerResponse(body, status)
                                  : QHttpServerResponse(type, body, status);
        });
    }
    // Polls the event loop for up to 20 seconds until the queue reports no run in progress; the
    // tests check results only after this.
    void waitForRun() { QTRY_VERIFY_WITH_TIMEOUT(!m_queue->isProcessingQueue(), 20000); }
    // The files saved into the folder, in the order of their contents given.
    QList<QByteArray> savedContents() const
    {
        QList<QByteArray> contents;
        // Iterates in file-name order, so a comparison against a list holds only for one file or
        // for names that sort in the expected order.
        for (const QString &name : filesIn(folder()))
            contents << contentOf(folder() + u'/' + name);
        return contents;
    }

private Q_SLOTS:
    void init()
    {
        // Documents and Pictures are only paths inside the temporary root; folder() and album()
        // are subfolders of them that the tests expect the queue to fill.
        m_root = std::make_unique<QTemporaryDir>();
        m_folders = std::make_unique<test::FakeFolders>();
        m_folders->documentsFolder = m_root->filePath(QStringLiteral("Documents"));
        m_folders->picturesFolder = m_root->filePath(QStringLiteral("Pictures"));
        m_server = std::make_unique<QHttpServer>();
        serve("/img.png", "image/png", kPng);
        serve("/doc.pdf", "application/pdf", kPdf);
        // Same bytes as /img.png, but under a type with a parameter and a path without an
        // extension.
        serve("/photo", "image/jpeg; charset=binary", kPng);
        // A 404 with an HTML body, used wherever an entry must fail.
        serve("/missing.png", "text/html", "not here", QHttpServerResponder::StatusCode::NotFound);
        serve("/page", "text/html", "<p>page</p>");
        m_port = m_server->listen(QHostAddress::LocalHost);
        QVERIFY(m_port != 0);
        m_debug = std::make_unique<test::DebugCapture>();
        // Built after DebugCapture, so the queue's log lines from construction on are captured.
        m_queue = std::make_unique<InAppDownloadQueue>(Clock::system());
        m_labels.clear();
        m_snacks.clear();
        connect(m_queue.get(), &InAppDownloadQueue::changed, this, [this] {
            const QString label = m_queue->downloadLabel().value_or(QStringLiteral("<none>"));
            // Drops repeats, so several changed signals with one label count once.
            if (m_labels.isEmpty() || m_labels.last() != label)
                m_labels << label;
        });
        connect(m_queue.get(), &InAppDownloadQueue::runSaved, this,
                [this](const QString &text) { m_snacks << text; });
    }
    void cleanup()
    {
        // Tears down in reverse order of init: the queue goes before the server it fetches from,
        // and the temporary tree is removed last.
        m_queue.reset();
        m_debug.reset();
        m_server.reset();
        m_folders.reset();
        m_root.reset();
    }

    void namesFollowTheRule()
    {
        const QString name = inAppFileName(QStringLiteral(".png"));
        QVERIFY2(kSavedName.match(name).hasMatch(), qPrintable(name));
        QVERIFY(name.endsWith(QLatin1String("_1.png")));
        // Passing 2 as the second argument gives an index suffix of _3, while the one-argument
        // call ends in _1.
        QVERIFY(inAppFileName(QString(), 2).endsWith(QLatin1String("_3")));
        QSet<QString> seen;
        for (int i = 0; i < 50; ++i)
            seen << inAppRandomString();
        // Allows a few collisions among 50 draws while still failing a generator that repeats
        // itself.
        QVERIFY(seen.size() > 45);
    }

    void mapsMimeTypes_data()
    {
        QTest::addColumn<QString>("mime");
        QTest::addColumn<QString>("extension");
        QTest::newRow("jpeg") << "image/jpeg"
                              << ".jpg";
        QTest::newRow("jpg alias") << "image/jpg"
                                   << ".jpg";
        QTest::newRow("upper case") << "IMAGE/PNG"
                                    << ".png";
        QTest::newRow("svg") << "image/svg+xml"
                             << ".svg";
        QTest::newRow("javascript") << "application/javascript"
                                    << ".js";
        QTest::newRow("unknown") << "image/heic"
                                 << "";
        // A type carrying a parameter is not mapped here. The queue itself strips parameters
        // before mapping, as the "type with parameter" row of takesExtensionFromTypeThenPath
        // shows.
        QTest::newRow("with parameter") << "image/png;x=1"
                                        << "";
    }
    void mapsMimeTypes()
    {
        QFETCH(QString, mime);
        QTEST(inAppExtensionForMimeType(mime), "extension");
    }

    void tellsDownloadableAddresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("downloadable");
        QTest::newRow("data") << "data:text/plain,x" << true;
        QTest::newRow("blob") << "blob:https://a.example/1234" << true;
        QTest::newRow("pdf") << "https://a.example/files/Report.PDF" << true;
        QTest::newRow("mov") << "http://a.example/v.mov?x=1" << true;
        // The download query key counts even without a value, or with an empty one. In the path,
        // as in the next row, it does not.
        QTest::newRow("download key without value") << "https://a.example/get?download" << true;
        QTest::newRow("download key empty value") << "https://a.example/get?download=" << true;
        QTest::newRow("download in path only") << "https://a.example/download/thing" << false;
        QTest::newRow("plain page") << "https://a.example/index.html" << false;
        // An unparsable address is reported as not downloadable.
        QTest::newRow("not an address") << "http://[bad" << false;
    }
    void tellsDownloadableAddresses()
    {
        QFETCH(QString, address);
        QTEST(InAppDownloadQueue::isDownloadableUrl(address), "downloadable");
    }

    void filtersDownloadRequests_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("mime");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("logged");
        QTest::addColumn<int>("saved");
        // Each row gives the request's path, its declared type and its suggested name, a log
        // fragment that must appear, and how many files must be saved.
        QTest::newRow("html with charset")
            << "/img.png"
            << "text/html; charset=utf-8"
            << ""
            << "Ignored page-content download: mime=text/html; charset=utf-8" << 0;
        QTest::newRow("json") << "/img.png"
                              << "application/json"
                              << "a.json"
                              << "Ignored page-content download" << 0;
        // With no type, no extension and no name, the request is treated as page content. The next
        // row adds only a name, and that alone makes it saved.
        QTest::newRow("no type, no extension, no name") << "/photo"
                                                        << ""
                                                        << ""
                                                        << "Ignored page-content download: mime= url=" << 0;
        QTest::newRow("no type, no extension, a name") << "/photo"
                                                       << ""
                                                       << "photo.jpg"
                                                       << "" << 1;
        // An image type alone does not make an extensionless address with no name downloadable.
        QTest::newRow("image type, no extension, no name")
            << "/photo"
            << "image/png"
            << ""
            << "[Download] Skipped non-downloadable URL: " << 0;
        QTest::newRow("downloadable extension") << "/doc.pdf"
                                                << ""
                                                << ""
                                                << "" << 1;
        // The type is lower-cased before logging and checks, so IMAGE/PNG is saved as image/png.
        QTest::newRow("upper-case type") << "/img.png"
                                         << "IMAGE/PNG"
                                         << ""
                                         << "mime=image/png" << 1;
    }
    void filtersDownloadRequests()
    {
        QFETCH(QString, path);
        QFETCH(QString, mime);
        QFETCH(QString, name);
        QFETCH(QString, logged);
        QFETCH(int, saved);
        m_queue->handleDownloadRequest(
            DownloadRequest{QUrl(url(path)), name.isEmpty() ? std::nullopt : std::optional(name), mime});
        waitForRun();
        QVERIFY(m_debug->lines().contains(
            QStringLiteral("[DownloadStart] url=") + url(path) + QStringLiteral(" mime=") + mime.toLower() +
            QStringLiteral(" filename=") + (name.isEmpty() ? QStringLiteral("null") : name)));
        if (!logged.isEmpty())
            QVERIFY2(m_debug->anyContains(logged), qPrintable(m_debug->lines().join(u'\n')));
        QCOMPARE(filesIn(folder()).size(), saved);
    }

    void interceptsDownloadNavigations_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<NavigationDecision>("decision");
        // Rows without %1 leave the address unchanged; the others get the local server's origin. A
        // cancel decision means the queue takes the address as a download.
        QTest::newRow("pdf on allow-listed host")
            << "https://docs.google.com/file.pdf" << NavigationDecision::allow;
        QTest::newRow("pdf elsewhere") << "%1/doc.pdf" << NavigationDecision::cancel;
        // The server has no route for /doc.PDF, so this interception is expected to fail with a
        // 404 rather than save a file.
        QTest::newRow("upper-case extension") << "%1/doc.PDF" << NavigationDecision::cancel;
        QTest::newRow("download key") << "%1/img.png?download" << NavigationDecision::cancel;
        QTest::newRow("plain page") << "%1/page" << NavigationDecision::allow;
        QTest::newRow("webp is no navigation download") << "%1/pic.webp" << NavigationDecision::allow;
        QTest::newRow("blob") << "blob:%1/123" << NavigationDecision::allow;
        // Blob and data addresses are not intercepted as navigations; they reach the queue by
        // other paths.
        QTest::newRow("data") << "data:application/pdf;base64,JVBERg==" << NavigationDecision::allow;
        QTest::newRow("no address") << "" << NavigationDecision::allow;
    }
    void interceptsDownloadNavigations()
    {
        QFETCH(QString, address);
        QFETCH(NavigationDecision, decision);
        const QUrl target(address.arg(url(QString())));
        // The second field of the navigation request is passed as true for every row.
        QCOMPARE(m_queue->decideNavigation({target, true}), decision);
        const bool downloaded = decision == NavigationDecision::cancel;
        QCOMPARE(m_debug->lines().contains(QStringLiteral("Download intercepted: ") + target.toString()),
                 downloaded);
        waitForRun();
        // Upper-case rows are judged by the logged 404 error, since no file can result.
        if (downloaded && target.path().endsWith(QLatin1String(".PDF"))) {
            QCOMPARE(m_debug->anyContains(
                         QStringLiteral("Error downloading file: Download failed with status: 404")),
                     true);
        } else {
            QCOMPARE(filesIn(folder()).size(), downloaded ? 1 : 0);
        }
    }

    void labelCountsSavedEntries_data()
    {
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QString>("snack");
        QTest::addColumn<int>("saved");
        // Rows give the addresses, the expected distinct labels, the final snack text and the
        // saved count. Runs of several entries show "i/n", while a single entry shows a plain
        // label.
        QTest::newRow("three saved") << QStringList{"/img.png", "/doc.pdf", "/photo"}
                                     << QStringList{"Downloading 1/3...", "Downloading 2/3...",
                                                    "Downloading 3/3...", "<none>"}
                                     << "Downloaded 3 files to tamsu album" << 3;
        // The first entry fails and the other two are saved. The distinct labels therefore never
        // reach 3/3, and the snack reports 2.
        QTest::newRow("first fails") << QStringList{"/missing.png", "/doc.pdf", "/photo"}
                                     << QStringList{"Downloading 1/3...", "Downloading 2/3...", "<none>"}
                                     << "Downloaded 2 files to tamsu album" << 2;
        QTest::newRow("one") << QStringList{"/img.png"} << QStringList{"Downloading...", "<none>"}
                             << "Saved to tamsu album in Gallery" << 1;
        // A run that saves nothing sends no snack text at all.
        QTest::newRow("none saved") << QStringList{"/missing.png"} << QStringList{"Downloading...", "<none>"}
                                    << "" << 0;
    }
    void labelCountsSavedEntries()
    {
        QFETCH(QStringList, paths);
        QFETCH(QStringList, labels);
        QFETCH(QString, snack);
        QFETCH(int, saved);
        QStringList labelPerEntry;
        // Records the label on every changed signal while downloading, repeats included, unlike
        // m_labels.
        connect(m_queue.get(), &InAppDownloadQueue::changed, this, [&] {
            if (m_queue->isDownloading())
                labelPerEntry << *m_queue->downloadLabel();
        });
        nlohmann::json list = nlohmann::json::array();
        for (const QString &path : paths)
            list.push_back(url(path).toStdString());
        // The script handler takes an argument array whose first element is the address list,
        // hence the nested array.
        m_queue->downloadMultipleHandler(nlohmann::json::array({list}));
        // The run is already marked as downloading when the handler returns, before any event is
        // processed.
        QVERIFY(m_queue->isDownloading());
        waitForRun();
        QCOMPARE(m_labels, labels);
        // One label before the run and one per entry: a failed first entry leaves the count.
        if (QTest::currentDataTag() == QLatin1String("first fails"))
            QCOMPARE(labelPerEntry.mid(1),
                     (QStringList{"Downloading 1/3...", "Downloading 1/3...", "Downloading 2/3..."}));
        QCOMPARE(m_snacks, snack.isEmpty() ? QStringList() : QStringList{snack});
        QCOMPARE(filesIn(folder()).size(), saved);
        QVERIFY(!m_queue->isDownloading());
        // After a run ends, the label and both counters are reset rather than kept at their final
        // values.
        QCOMPARE(m_queue->downloadLabel(), std::nullopt);
        QCOMPARE(m_queue->totalDownloads(), 0);
        QCOMPARE(m_queue->completedDownloads(), 0);
    }

    void entriesAddedDuringRunJoinIt()
    {
        // Starts a run with one entry, so the later calls join it.
        m_queue->downloadFile(url("/img.png"), std::nullopt);
        QCOMPARE(m_queue->totalDownloads(), 1);
        m_queue->downloadMultipleFiles(nlohmann::json::array({url("/doc.pdf").toStdString(), "", nullptr}));
        // Empty items count while a run goes on, though nothing is queued for them.
        QCOMPARE(m_queue->totalDownloads(), 4);
        m_queue->downloadFile(url("/photo"), QStringLiteral("p.jpg"));
        // The total becomes 5: one file, three items from the list, and this file. The snack still
        // reports 3 saved files: img.png, doc.pdf and photo.
        QCOMPARE(m_queue->totalDownloads(), 5);
        waitForRun();
        QCOMPARE(m_snacks, QStringList{QStringLiteral("Downloaded 3 files to tamsu album")});
    }

    void savesImagesIntoAlbumToo()
    {
        m_queue->downloadMultipleFiles(
            nlohmann::json::array({url("/img.png").toStdString(), url("/doc.pdf").toStdString()}));
        waitForRun();
        // Both files land in the documents folder; only the image is also copied to the album,
        // under the same name and with the same bytes.
        const QStringList saved = filesIn(folder());
        QCOMPARE(saved.size(), 2);
        for (const QString &name : saved)
            QVERIFY2(kSavedName.match(name).hasMatch(), qPrintable(name));
        const QString png = saved.filter(QStringLiteral(".png")).value(0);
        QVERIFY(!png.isEmpty());
        QVERIFY(saved.filter(QStringLiteral(".pdf")).size() == 1);
        QCOMPARE(filesIn(album()), QStringList{png});
        QCOMPARE(contentOf(album() + u'/' + png), kPng);
        QCOMPARE(contentOf(folder() + u'/' + png), kPng);
    }

    void takesExtensionFromTypeThenPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<bool>("inAlbum");
        // Each row sets a raw Content-Type header line, or none, for a peer answering four body
        // bytes. A suggested name is always passed, so the request is accepted, but the name never
        // sets the extension.
        QTest::newRow("type with parameter")
            << "/photo" << QByteArray("Content-Type: image/jpeg; q=1\r\n") << ".jpg" << true;
        // The path extension keeps its case, and only the last dot-part counts, so .tar.GZ gives
        // ".GZ".
        QTest::newRow("no type, path extension") << "/archive.tar.GZ" << QByteArray() << ".GZ" << false;
        QTest::newRow("unknown type, path extension")
            << "/a.b/export.v2" << QByteArray("Content-Type: x/y\r\n") << ".v2" << false;
        QTest::newRow("no type, no path extension") << "/export" << QByteArray() << "" << false;
        // An encoded slash after the dot means the text is not used as an extension.
        QTest::newRow("separators are no extension") << "/file.a%2Fb" << QByteArray() << "" << false;
    }
    void takesExtensionFromTypeThenPath()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, contentType);
        QFETCH(QString, extension);
        QFETCH(bool, inAlbum);
        test::RawHttpPeer peer;
        // Raw peer answer with a fixed Content-Length, so the four body bytes form a complete
        // transfer.
        peer.answer = "HTTP/1.1 200 OK\r\n" + contentType + "Content-Length: 4\r\n\r\nbody";
        QVERIFY(peer.listen());
        m_queue->downloadFile(QStringLiteral("http://127.0.0.1:%1%2").arg(peer.port()).arg(path),
                              QStringLiteral("named"));
        waitForRun();
        const QStringList saved = filesIn(folder());
        QCOMPARE(saved.size(), 1);
        QVERIFY2(kSavedName.match(saved.first()).hasMatch(), qPrintable(saved.first()));
        QVERIFY2(saved.first().endsWith(QStringLiteral("_1") + extension), qPrintable(saved.first()));
        QCOMPARE(filesIn(album()).size(), inAlbum ? 1 : 0);
    }

    // The name keeps its rule whatever the address: an extension that it cannot carry within
    // a safe file name (120 units) is none and is left out.
    void keepsTheRuleForOverlongExtensions_data()
    {
        QTest::addColumn<int>("extensionLength");
        QTest::addColumn<bool>("extensionKept");
        // With the 28 fixed characters, a dot plus 91 letters gives exactly 120 characters and is
        // kept. With 92 letters the name would be 121, so the extension is dropped and the name
        // ends in _1.
        QTest::newRow("short") << 4 << true;
        QTest::newRow("long, fitting") << 80 << true;
        QTest::newRow("longest fitting") << 91 << true;
        QTest::newRow("one too long") << 92 << false;
        QTest::newRow("300 characters") << 300 << false;
    }
    void keepsTheRuleForOverlongExtensions()
    {
        QFETCH(int, extensionLength);
        QFETCH(bool, extensionKept);
        QString letters;
        for (int i = 0; i < extensionLength; ++i)
            letters += QChar(u'a' + i % 26);
        test::RawHttpPeer peer;
        peer.answer = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nbody";
        QVERIFY(peer.listen());
        m_queue->downloadFile(
            QStringLiteral("http://127.0.0.1:%1/files/noct.%2?download").arg(peer.port()).arg(letters),
            std::nullopt);
        waitForRun();
        const QStringList saved = filesIn(folder());
        QCOMPARE(saved.size(), 1);
        const QString name = saved.first();
        QCOMPARE(contentOf(folder() + u'/' + name), QByteArray("body"));
        QVERIFY2(kSavedName.match(name).hasMatch(), qPrintable(name));
        QVERIFY2(name.size() <= 120, qPrintable(name));
        QCOMPARE(name.endsWith(u'.' + letters), extensionKept);
        if (!extensionKept)
            QVERIFY2(name.endsWith(QLatin1String("_1")), qPrintable(name));
    }

    void savesDataAddresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("extension");
        QString broken = pngDataAddress();
        // Inserts from the highest position down, so positions 40, 30 and 25 each refer to the
        // unmodified string. All of them lie inside the base64 payload, past the 22-character
        // prefix.
        broken.insert(40, QStringLiteral("\r\n")).insert(30, QStringLiteral("\n ")).insert(25, u'\t');
        QTest::newRow("line breaks in base64") << broken << kPng << ".png";
        // An empty type gives no extension.
        QTest::newRow("no mime type") << "data:;base64,aGVsbG8=" << QByteArray("hello") << "";
        // The payload is still decoded as base64 ("aGVsbG8=" gives "hello"), even without a
        // ;base64 marker.
        QTest::newRow("base64 not declared") << "data:text/plain,aGVsbG8=" << QByteArray("hello") << ".txt";
        // Parameters between the type and ;base64 are skipped, and the extension comes from the
        // type.
        QTest::newRow("parameters") << "data:application/pdf;name=x.pdf;base64,JVBERi0="
                                    << QByteArray("%PDF-") << ".pdf";
    }
    void savesDataAddresses()
    {
        QFETCH(QString, address);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, extension);
        m_queue->downloadFile(address, std::nullopt);
        waitForRun();
        const QStringList saved = filesIn(folder());
        QCOMPARE(saved.size(), 1);
        QVERIFY(saved.first().endsWith(QStringLiteral("_1") + extension));
        QCOMPARE(contentOf(folder() + u'/' + saved.first()), bytes);
    }

    void refusesBrokenDataAddresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("error");
        QTest::newRow("percent-encoded text") << "data:text/plain,hello%20world!"
                                              << "Failed to parse data URL: Invalid Base64 text";
        QTest::newRow("missing comma") << "data:image/png;base64"
                                       << "Failed to parse data URL: Invalid data URL: missing comma";
        QTest::newRow("non-ascii") << QStringLiteral("data:image/png;base64,aGVsbG8é")
                                   << "Failed to parse data URL: Invalid character in Base64 text";
    }
    void refusesBrokenDataAddresses()
    {
        QFETCH(QString, address);
        QFETCH(QString, error);
        QSignalSpy failed(m_queue.get(), &InAppDownloadQueue::entryFailed);
        m_queue->downloadFile(address, std::nullopt);
        waitForRun();
        QCOMPARE(failed.size(), 1);
        // The failure text reaches both the entryFailed argument and the log, with the same
        // wording.
        QCOMPARE(failed.first().first().toString(), error);
        QVERIFY(m_debug->lines().contains(QStringLiteral("Error downloading file: ") + error));
        QVERIFY(m_debug->anyContains(QStringLiteral("Error parsing data URL: ")));
        QVERIFY(filesIn(folder()).isEmpty());
        QVERIFY(m_snacks.isEmpty());
    }

    void handlesScriptHandlerCalls()
    {
        QSignalSpy saved(m_queue.get(), &InAppDownloadQueue::entrySaved);
        // A name only decides acceptance: separators in it change nothing.
        m_queue->downloadHandler(nlohmann::json::array({url("/photo").toStdString(), "../../../etc/passwd"}));
        // An empty argument array starts nothing.
        m_queue->downloadHandler(nlohmann::json::array());
        m_queue->downloadMultipleHandler(nlohmann::json::array({url("/img.png").toStdString()}));
        const QByteArray payload = kPng.toBase64();
        m_queue->nativeDownloadChannel(nlohmann::json::array(
            {nlohmann::json{{"base64", payload.toStdString()}, {"filename", "..\\x.png"}}.dump()}));
        m_queue->nativeDownloadChannel(nlohmann::json::array({"{not json"}));
        // Invalid JSON and a missing base64 field are logged under the NativeDownloadChannel
        // prefix and save nothing.
        m_queue->nativeDownloadChannel(nlohmann::json::array({R"({"filename":"no-data.png"})"}));
        // A value nested 100,000 deep was printed as text recursively and overflowed the stack.
        const std::string deep = std::string(100000, '[') + std::string(100000, ']');
        m_queue->nativeDownloadChannel(nlohmann::json::array({R"({"base64":)" + deep + "}"}));
        waitForRun();
        // Three saves are expected: /photo, /img.png and the native base64 payload. Every path
        // reported by entrySaved is inside folder().
        QCOMPARE(saved.size(), 3);
        for (const QList<QVariant> &entry : saved)
            QCOMPARE(QFileInfo(entry.first().toString()).absolutePath(), QDir(folder()).absolutePath());
        QCOMPARE(filesIn(folder()).size(), 3);
        // No file appears directly in the temporary root, so no name escaped the folders.
        QCOMPARE(filesIn(m_root->path()), QStringList());
        QVERIFY(m_debug->anyContains(QStringLiteral("NativeDownloadChannel: ")));
    }

    void resolvesBlobsInPage()
    {
        test::FakeWebViewController controller;
        m_queue->setController(&controller);
        m_queue->setBlobResolverScript(
            [](const QString &blob) { return QStringLiteral("resolve(%1)").arg(blob); });
        // Results are consumed in order. The first answers the resolver script; the next three
        // answer polls, where nullptr and the text "null" both mean not ready yet, and the data
        // address ends the wait.
        controller.queueScriptResult({true, nullptr, {}});
        controller.queueScriptResult({true, nullptr, {}});
        controller.queueScriptResult({true, "null", {}});
        controller.queueScriptResult({true, pngDataAddress().toStdString(), {}});
        m_queue->downloadFile(QStringLiteral("blob:https://page.example/abc"), std::nullopt);
        waitForRun();
        QCOMPARE(controller.evaluatedScripts.first(),
                 QStringLiteral("resolve(blob:https://page.example/abc)"));
        // Five scripts are expected: the resolver, three polls of the shared window property, and
        // a final reset of that property to null.
        QCOMPARE(controller.evaluatedScripts.mid(1, 3),
                 QStringList(3, QStringLiteral("window.__tamsuResolvedData")));
        QCOMPARE(controller.evaluatedScripts.last(), QStringLiteral("window.__tamsuResolvedData = null"));
        // The resolved data address is saved like any other data address.
        QCOMPARE(savedContents(), QList<QByteArray>{kPng});
    }

    void unresolvedBlobFailsItsEntry()
    {
        test::FakeWebViewController controller;
        m_queue->setController(&controller);
        m_queue->setBlobResolverScript([](const QString &) { return QStringLiteral("resolve()"); });
        controller.queueScriptResult({true, nullptr, {}});
        // A poll answer other than a data address ends the entry as failed, with one entryFailed
        // and no file.
        controller.queueScriptResult({true, "error", {}});
        QSignalSpy failed(m_queue.get(), &InAppDownloadQueue::entryFailed);
        m_queue->downloadFile(QStringLiteral("blob:https://page.example/revoked"), std::nullopt);
        waitForRun();
        QVERIFY(m_debug->lines().contains(QStringLiteral("JS failed to resolve blob URL")));
        QCOMPARE(failed.size(), 1);
        QVERIFY(filesIn(folder()).isEmpty());
    }

    void brokenTransferLeavesNoFile()
    {
        test::RawHttpPeer peer;
        // The header promises 5000 bytes but only a few arrive before the peer closes. The entry
        // fails and no partial file is left in the folder or the album.
        peer.answer = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 5000\r\n\r\nonly part";
        QVERIFY(peer.listen());
        QSignalSpy failed(m_queue.get(), &InAppDownloadQueue::entryFailed);
        m_queue->downloadFile(QStringLiteral("http://127.0.0.1:%1/cut.png").arg(peer.port()), std::nullopt);
        waitForRun();
        QCOMPARE(failed.size(), 1);
        QVERIFY(filesIn(folder()).isEmpty());
        QVERIFY(filesIn(album()).isEmpty());
    }

    void stalledTransferFails()
    {
        test::RawHttpPeer peer;
        // No Content-Length and an open connection: the only end is the saver's inactivity
        // timeout, cut to 300 ms here.
        peer.answer = "HTTP/1.1 200 OK\r\nContent-Type: application/pdf\r\n\r\n%PDF";
        peer.holdOpen = true;
        QVERIFY(peer.listen());
        m_queue->saver().setInactivityTimeout(300ms);
        QSignalSpy failed(m_queue.get(), &InAppDownloadQueue::entryFailed);
        m_queue->downloadFile(QStringLiteral("http://127.0.0.1:%1/never.pdf").arg(peer.port()), std::nullopt);
        waitForRun();
        QCOMPARE(failed.size(), 1);
        QVERIFY(filesIn(folder()).isEmpty());
    }

    void streamsLargeAnswerToDisk()
    {
        // 24 MiB filled with i*7 mod 251, e.g. bytes 0, 7, 14 at positions 0, 1, 2, so a misplaced
        // chunk changes the content, unlike an all-equal fill.
        QByteArray big(24 * 1024 * 1024, Qt::Uninitialized);
        for (qsizetype i = 0; i < big.size(); ++i)
            big[i] = char(i * 7 % 251);
        // Adds a route at test time; the server from init is already listening.
        serve("/big.zip", "application/zip", big);
        m_queue->downloadFile(url("/big.zip"), std::nullopt);
        waitForRun();
        QCOMPARE(savedContents(), QList<QByteArray>{big});
    }

    void hostilePageEndsInSkippedEntries()
    {
        test::FakeClock clock;
        // A separate queue on a fake clock; none of the fixture's label or snack handlers are
        // connected to it.
        InAppDownloadQueue queue(clock);
        QSignalSpy failed(&queue, &InAppDownloadQueue::entryFailed);
        nlohmann::json list = nlohmann::json::array();
        for (int i = 0; i < 2000; ++i)
            list.push_back(i % 2 ? "data:no-comma" : "blob:https://gone/1");
        queue.downloadMultipleHandler(nlohmann::json::array({list}));
        for (int i = 0; i < 3000; ++i)
            queue.decideNavigation({QUrl(QStringLiteral("https://page.example/x%1").arg(i)), true});
        // Each entry fails at once; the fake clock skips the pauses between them.
        const QDeadlineTimer deadline(60000);
        // Each pass moves fake time on by 100 ms and processes events for up to 10 ms. A real
        // 60-second deadline bounds the loop, and the check after it catches a run that never
        // ended.
        while (queue.isProcessingQueue() && !deadline.hasExpired()) {
            clock.advance(100ms);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        QVERIFY(!queue.isProcessingQueue());
        QCOMPARE(failed.size(), 2000);
        QVERIFY(filesIn(folder()).isEmpty());
        QVERIFY(filesIn(m_root->path()).isEmpty());
    }
};

// Runs without a GUI application object.
QTEST_GUILESS_MAIN(TestInAppDownloads)
#include "tst_in_app_downloads.moc"
