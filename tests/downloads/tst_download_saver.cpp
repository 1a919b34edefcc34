/*
 * Tests DownloadSaver on two paths. fromDataUrl and save decode and write data: content
 * themselves. fromDownload hands the engine a hidden ".name.part" path and gives the file its real
 * name only when the download completes. NativeHost answers the "tamsu/native" channel to observe
 * the download sound; FakeFolders supplies the Downloads folder; a replaced debug sink collects
 * log lines, so tests can check that a failure is logged once and a success not at all. init gives
 * every test a fresh temporary root and folders, and cleanup restores the earlier sink.
 */
#include "studio/web/download_saver.h"

#include "engine/message_bus.h"
#include "engine/method_channel.h"
#include "platform/debug_log.h"
#include "support/fake_folders.h"
#include "support/fake_web_download.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tamsu;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Fixed header bytes followed by 64 filler bytes, used as image content in the rows below.
const QByteArray kPng = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452") + QByteArray(64, '\x7f');

// Wraps any bytes as a base64 image/png data URL; tests pass short text so each saved file's
// content shows which save made it.
QString pngDataUrl(const QByteArray &bytes = kPng)
{
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The host program's end of "tamsu/native", answering each call as the test says.
class NativeHost {
public:
    // noHandler leaves the channel without any handler, so a call to it gets no answer from this
    // host.
    enum class Answer { success, error, notImplemented, noHandler };

    // Installs the bus's app side as the app messenger so the saver's channel calls reach this
    // host; the destructor clears it again.
    explicit NativeHost(Answer answer = Answer::success)
        : m_channel(QStringLiteral("tamsu/native"), m_bus.hostSide())
    {
        engine::setAppMessenger(m_bus.appSide());
        if (answer == Answer::noHandler)
            return;
        // Records the method and whether the arguments were null, then runs onCall before
        // replying, so onCall sees the saver's state at the moment the call arrives.
        m_channel.setMethodCallHandler([this, answer](const engine::MethodCall &call, auto reply) {
            calls << call.method;
            argumentsWereNull = argumentsWereNull && call.arguments.isNull();
            if (onCall)
                onCall();
            if (answer == Answer::success)
                reply(engine::MethodResponse::success());
            else if (answer == Answer::error)
                reply(engine::MethodResponse::error("no-sound", "muted"));
            else
                reply(engine::MethodResponse::notImplemented());
        });
    }
    ~NativeHost() { engine::setAppMessenger(nullptr); }

    QStringList calls;
    // Starts true and stays true only if every call carried null arguments.
    bool argumentsWereNull = true;
    std::function<void()> onCall;

private:
    // Declared before m_channel so it is built first; the channel's constructor uses
    // m_bus.hostSide().
    engine::MessageBus m_bus;
    engine::MethodChannel m_channel;
};

} // namespace

Q_DECLARE_METATYPE(NativeHost::Answer)

class TestDownloadSaver : public QObject {
    Q_OBJECT
private:
    // Held by pointer so init can give each test a fresh temporary root and cleanup can drop it.
    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<test::FakeFolders> m_folders;
    QStringList m_lines;
    DebugSink m_previousSink;

    // Not created by the test: the saver has to create it on first save.
    QString downloads() const { return m_root->filePath("Downloads"); }
    QStringList savedFiles() const
    {
        // Hidden files are included so ".part" files show up; sorting by name keeps expected lists
        // stable.
        return QDir(downloads()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

private Q_SLOTS:
    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        m_folders = std::make_unique<test::FakeFolders>();
        m_folders->downloadsFolder = downloads();
        m_lines.clear();
        // Every debug line goes to m_lines for the test; the previous sink is kept for cleanup.
        m_previousSink = setDebugSink([this](const QString &line) { m_lines << line; });
    }

    void cleanup()
    {
        setDebugSink(m_previousSink);
        m_folders.reset();
        m_root.reset();
    }

    // Rows: an extension from the MIME type is added when the name has none, and unknown image
    // types get "jpg". Parameters before ";base64" are skipped. A name that already has an
    // extension keeps it, and image status still follows the type. An empty name becomes the bare
    // extension, or "file" without a type. Capital "BASE64" is read as text, so "%3D" decodes to
    // "=". Escapes are decoded as UTF-8 while "+" stays. A hostile path shrinks to "bashrc".
    void dataUrl_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("image");
        QTest::newRow("png gets its extension") << pngDataUrl() << "download"
                                                << "download.png" << kPng << true;
        QTest::newRow("webp gets its extension") << "data:image/webp;base64,UklGRg=="
                                                 << "shot"
                                                 << "shot.webp" << QByteArray("RIFF") << true;
        QTest::newRow("unknown image type gets jpg") << "data:image/svg+xml;base64,PHN2Zy8+"
                                                     << "vector"
                                                     << "vector.jpg" << QByteArray("<svg/>") << true;
        QTest::newRow("parameters before base64") << "data:image/gif;name=x;base64,R0lGODlh"
                                                  << "anim"
                                                  << "anim.gif" << QByteArray("GIF89a") << true;
        QTest::newRow("other extension kept, image by type") << pngDataUrl() << "photo.txt"
                                                             << "photo.txt" << kPng << true;
        QTest::newRow("image extension kept") << pngDataUrl() << "pic.jpeg"
                                              << "pic.jpeg" << kPng << true;
        QTest::newRow("empty name with image type") << pngDataUrl() << ""
                                                    << "png" << kPng << true;
        QTest::newRow("empty name without type") << "data:,x"
                                                 << ""
                                                 << "file" << QByteArray("x") << false;
        QTest::newRow("capital BASE64 is no base64") << "data:text/plain;BASE64,SGk%3D"
                                                     << "x.txt"
                                                     << "x.txt" << QByteArray("SGk=") << false;
        QTest::newRow("percent-encoded text") << "data:,Hello%20World"
                                              << "note.txt"
                                              << "note.txt" << QByteArray("Hello World") << false;
        QTest::newRow("plus stays plus") << "data:,a+b"
                                         << "plus.txt"
                                         << "plus.txt" << QByteArray("a+b") << false;
        QTest::newRow("escapes read as UTF-8") << "data:text/plain,caf%C3%A9"
                                               << "cafe.txt"
                                               << "cafe.txt" << QByteArray("caf\xc3\xa9") << false;
        QTest::newRow("literal non-ASCII") << QStringLiteral("data:,ü") << "u.txt"
                                           << "u.txt" << QByteArray("\xc3\xbc") << false;
        QTest::newRow("hostile name") << pngDataUrl() << "../../../.bashrc"
                                      << "bashrc" << kPng << true;
    }
    void dataUrl()
    {
        QFETCH(QString, url);
        QFETCH(QString, name);
        QFETCH(QString, file);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, image);
        DownloadSaver saver;
        QCoro::waitFor(saver.fromDataUrl(url, name));
        // A successful save logs nothing.
        QCOMPARE(m_lines, QStringList());
        QCOMPARE(savedFiles(), QStringList{file});
        QCOMPARE(contentOf(downloads() + "/" + file), bytes);
        QCOMPARE(saver.savedImagePaths(), image ? QStringList{downloads() + "/" + file} : QStringList());
    }

    // Each save is followed by one playDownloadSound call with null arguments. onCall reads the
    // image path at the current call count (index 0 on the first call, then 1) and its content, so
    // "one" then "two" proves each file was written and recorded before its sound was asked for.
    void soundFollowsEachSavedDownload()
    {
        NativeHost host;
        DownloadSaver saver;
        QStringList seenAtSound;
        host.onCall = [&] {
            // By the time the sound is asked for, the file is whole and remembered.
            const QString path = saver.savedImagePaths().value(seenAtSound.size());
            seenAtSound << QString::fromLatin1(contentOf(path));
        };
        QCoro::waitFor(saver.fromDataUrl(pngDataUrl("one"), "a"));
        QCoro::waitFor(saver.fromDataUrl(pngDataUrl("two"), "a"));
        QCOMPARE(host.calls, (QStringList{"playDownloadSound", "playDownloadSound"}));
        QVERIFY(host.argumentsWereNull);
        QCOMPARE(seenAtSound, (QStringList{"one", "two"}));
    }

    void soundFailuresChangeNothing_data()
    {
        QTest::addColumn<NativeHost::Answer>("answer");
        QTest::newRow("error reply") << NativeHost::Answer::error;
        QTest::newRow("not implemented") << NativeHost::Answer::notImplemented;
        QTest::newRow("no handler") << NativeHost::Answer::noHandler;
    }
    // Whatever the host answers, even no handler at all, the saved file, its remembered path and
    // the silent log are unaffected.
    void soundFailuresChangeNothing()
    {
        QFETCH(NativeHost::Answer, answer);
        NativeHost host(answer);
        DownloadSaver saver;
        // save reports success as an empty optional and failure as an error text.
        const std::optional<QString> error = QCoro::waitFor(saver.save(kPng, "a.png", std::nullopt));
        QVERIFY(!error);
        QCOMPARE(contentOf(downloads() + "/a.png"), kPng);
        QCOMPARE(saver.savedImagePaths(), QStringList{downloads() + "/a.png"});
        QCOMPARE(m_lines, QStringList());
    }

    // The first save fails on bad base64. The second has no configured folder and no HOME, so it
    // has nowhere to go. Neither may ask for the sound.
    void noSoundWithoutASavedFile()
    {
        NativeHost host;
        DownloadSaver saver;
        QCoro::waitFor(saver.fromDataUrl("data:image/png;base64,!!", "bad"));
        m_folders->downloadsFolder.reset();
        // HOME is put back even if a check fails, so later tests keep their fallback.
        const auto restoreHome = qScopeGuard([home = qgetenv("HOME")] { qputenv("HOME", home); });
        qunsetenv("HOME");
        QCoro::waitFor(saver.fromDataUrl(pngDataUrl(), "nowhere"));
        QCOMPARE(host.calls, QStringList());
    }

    // A second save under a taken name gets " (1)" before the extension, and the first file keeps
    // its content.
    void takenNamesGetACounter()
    {
        DownloadSaver saver;
        QCoro::waitFor(saver.fromDataUrl(pngDataUrl("first"), "download"));
        QCoro::waitFor(saver.fromDataUrl(pngDataUrl("second"), "download"));
        QCOMPARE(savedFiles(), (QStringList{"download (1).png", "download.png"}));
        QCOMPARE(contentOf(downloads() + "/download.png"), QByteArray("first"));
        QCOMPARE(contentOf(downloads() + "/download (1).png"), QByteArray("second"));
    }

    // All eight saves are started before any is awaited, so they overlap. Eight files with eight
    // distinct contents show that no two saves were given the same name or wrote over each other.
    void concurrentSavesOfOneNameGetDistinctFiles()
    {
        DownloadSaver saver;
        std::vector<QCoro::Task<void>> saves;
        saves.reserve(8);
        for (int i = 0; i < 8; ++i)
            saves.push_back(saver.fromDataUrl(pngDataUrl(QByteArray::number(i)), "same.png"));
        for (auto &save : saves)
            QCoro::waitFor(save);
        QCOMPARE(savedFiles().size(), 8);
        QSet<QByteArray> contents;
        for (const QString &file : savedFiles())
            contents.insert(contentOf(downloads() + "/" + file));
        QCOMPARE(contents.size(), 8);
        QCOMPARE(saver.savedImagePaths().size(), 8);
        QCOMPARE(m_lines, QStringList());
    }

    // 3 MiB plus 7 bytes, so the length modulo 3 is 1 and the encoding ends in "==" padding. The
    // rows put a complete "QQ==" group before the data, in the middle, or after the end, or swap
    // one late character for '#'. Each must fail, so the whole payload is checked, not just a
    // prefix.
    void largeBase64_data()
    {
        QByteArray image(3 * 1024 * 1024 + 7, Qt::Uninitialized);
        for (qsizetype i = 0; i < image.size(); ++i)
            image[i] = char((i * 7919) % 251);
        const QString base64 = QString::fromLatin1(image.toBase64());
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QByteArray>("bytes"); // empty: the download fails
        QTest::newRow("decoded whole") << base64 << image;
        QTest::newRow("padding early on") << QString("QQ==" + base64) << QByteArray();
        QTest::newRow("padding in the middle")
            << QString(base64.left(2'000'000) + "QQ==" + base64.mid(2'000'000)) << QByteArray();
        QTest::newRow("data after the padding") << QString(base64 + "QQ==") << QByteArray();
        QTest::newRow("bad character late")
            << QString(base64.chopped(8) + "#" + base64.right(7)) << QByteArray();
    }
    void largeBase64()
    {
        QFETCH(QString, payload);
        QFETCH(QByteArray, bytes);
        DownloadSaver saver;
        QCoro::waitFor(saver.fromDataUrl("data:image/png;base64," + payload, "big"));
        // An empty expected result means failure: nothing saved and exactly one log line.
        if (bytes.isEmpty()) {
            QCOMPARE(savedFiles(), QStringList());
            QCOMPARE(m_lines.size(), 1);
        } else {
            QCOMPARE(m_lines, QStringList());
            // QVERIFY with == instead of QCOMPARE, so a mismatch does not print megabytes of data.
            QVERIFY(contentOf(downloads() + "/big.png") == bytes);
        }
    }

    // A file that is already there keeps its bytes, and the new download goes to " (1)".
    void existingFilesAreNeverOverwritten()
    {
        QVERIFY(QDir().mkpath(downloads()));
        QFile existing(downloads() + "/report.pdf");
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("mine");
        existing.close();
        DownloadSaver saver;
        QCoro::waitFor(saver.fromDataUrl("data:application/pdf;base64,UERG", "report.pdf"));
        QCOMPARE(contentOf(downloads() + "/report.pdf"), QByteArray("mine"));
        QCOMPARE(contentOf(downloads() + "/report (1).pdf"), QByteArray("PDF"));
    }

    // A URL without a comma is dropped without a log line. Every other bad URL, including invalid
    // base64, non-Latin-1 characters, broken or cut-short escapes and escapes that are not UTF-8,
    // saves nothing and logs once.
    void badDataUrls_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("logged");
        QTest::newRow("no comma") << "data:image/png;base64" << false;
        QTest::newRow("invalid base64") << "data:image/png;base64,@@@@" << true;
        QTest::newRow("non-Latin-1 in base64") << QStringLiteral("data:image/png;base64,ü===") << true;
        QTest::newRow("broken escape") << "data:,50%zz" << true;
        QTest::newRow("escape cut short") << "data:,50%2" << true;
        QTest::newRow("escapes that are no UTF-8") << "data:,%FF%FE" << true;
    }
    void badDataUrls()
    {
        QFETCH(QString, url);
        QFETCH(bool, logged);
        DownloadSaver saver;
        QCoro::waitFor(saver.fromDataUrl(url, "x.png"));
        QCOMPARE(savedFiles(), QStringList());
        QCOMPARE(m_lines.size(), logged ? 1 : 0);
        if (logged)
            QVERIFY2(m_lines.first().startsWith("[TAMSU] download failed: "), qPrintable(m_lines.first()));
    }

    // With no configured folder the saver uses HOME/Downloads, then USERPROFILE/Downloads. With
    // neither, save returns "there is no Downloads folder" and the two earlier image paths stay
    // recorded.
    void downloadsFolderFallsBackToHome()
    {
        const QByteArray home = qgetenv("HOME");
        const QByteArray profile = qgetenv("USERPROFILE");
        const bool hadProfile = qEnvironmentVariableIsSet("USERPROFILE");
        // Puts back HOME, and USERPROFILE only if it was set before, so the host environment is
        // left as it was.
        const auto restore = qScopeGuard([&] {
            qputenv("HOME", home);
            if (hadProfile)
                qputenv("USERPROFILE", profile);
            else
                qunsetenv("USERPROFILE");
        });
        m_folders->downloadsFolder.reset();
        DownloadSaver saver;

        qputenv("HOME", m_root->filePath("home").toUtf8());
        QCoro::waitFor(saver.fromDataUrl(pngDataUrl(), "a"));
        QCOMPARE(contentOf(m_root->filePath("home/Downloads/a.png")), kPng);

        qunsetenv("HOME");
        qputenv("USERPROFILE", m_root->filePath("profile").toUtf8());
        QCoro::waitFor(saver.fromDataUrl(pngDataUrl(), "b"));
        QCOMPARE(contentOf(m_root->filePath("profile/Downloads/b.png")), kPng);

        // Neither: nothing saved, and said so.
        qunsetenv("USERPROFILE");
        const std::optional<QString> error = QCoro::waitFor(saver.save(kPng, "c.png", std::nullopt));
        QCOMPARE(error, std::optional<QString>("there is no Downloads folder"));
        QCOMPARE(saver.savedImagePaths().size(), 2);
    }

    // A file where the Downloads folder should be makes the save fail, with one log line and no
    // recorded image.
    void saveReportsAFolderItCannotCreate()
    {
        QFile blocker(downloads());
        QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
        blocker.close();
        DownloadSaver saver;
        QCoro::waitFor(saver.fromDataUrl(pngDataUrl(), "a"));
        QCOMPARE(m_lines.size(), 1);
        QVERIFY(m_lines.first().startsWith("[TAMSU] download failed: "));
        QVERIFY(saver.savedImagePaths().isEmpty());
    }

    // savedImagePaths keeps the full history, including removed files and repeats, and never lists
    // the text file. sessionImages lists only paths whose files still exist, each once, in the
    // order they were first saved: a and c, not b.
    void sessionImagesListsExistingImagesOnce()
    {
        DownloadSaver saver;
        QCoro::waitFor(saver.fromDataUrl(pngDataUrl("1"), "a.png"));
        QCoro::waitFor(saver.fromDataUrl("data:,text", "notes.txt"));
        QCoro::waitFor(saver.fromDataUrl(pngDataUrl("2"), "b.png"));
        QCoro::waitFor(saver.fromDataUrl(pngDataUrl("3"), "c.png"));
        // b.png removed; a.png removed and saved again under the same path.
        QVERIFY(QFile::remove(downloads() + "/b.png"));
        QVERIFY(QFile::remove(downloads() + "/a.png"));
        QCoro::waitFor(saver.fromDataUrl(pngDataUrl("4"), "a.png"));

        const QString a = downloads() + "/a.png";
        const QString c = downloads() + "/c.png";
        QCOMPARE(saver.savedImagePaths(), (QStringList{a, downloads() + "/b.png", c, a}));
        QCOMPARE(QCoro::waitFor(saver.sessionImages()), (QStringList{a, c}));
    }

    // A web download: the engine writes in the hidden file's place, and the whole file takes
    // its name; the sound follows.
    void webDownloadTakesItsNameOnlyWhenWhole()
    {
        NativeHost host;
        DownloadSaver saver;
        test::FakeWebDownload download(QUrl("https://files.example.org/e/42"), "report.csv", "text/csv");
        saver.fromDownload(&download);
        // The engine is pointed at a hidden ".part" name beside the final one.
        QCOMPARE(download.acceptedPath, downloads() + "/.report.csv.part");
        download.receive("a,b\n");
        // While data arrives, a ".arriving" companion sits next to the hidden file; both are gone
        // once the download completes.
        QCOMPARE(savedFiles(), (QStringList{".report.csv.part", ".report.csv.part.arriving"}));
        download.complete("1,2\n");
        QTRY_COMPARE(savedFiles(), QStringList{"report.csv"});
        QCOMPARE(contentOf(downloads() + "/report.csv"), QByteArray("a,b\n1,2\n"));
        QTRY_COMPARE(host.calls, QStringList{"playDownloadSound"});
        // A text/csv download with a .csv name is not an image, so nothing is recorded.
        QVERIFY(saver.savedImagePaths().isEmpty());
        QCOMPARE(m_lines, QStringList());
    }

    // Taken names, final or hidden, are never reused or overwritten.
    void webDownloadsNeverOverwrite()
    {
        // Both the final name and its hidden name are taken beforehand. The two downloads of one
        // address must get different hidden paths, neither of them the existing one. The second
        // completes first and takes "notes (1).txt", and the first then gets "(2)", so the final
        // name is chosen when a download completes. Neither existing file is touched.
        QVERIFY(QDir().mkpath(downloads()));
        for (const char *taken : {"/notes.txt", "/.notes.txt.part"}) {
            QFile file(downloads() + taken);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("taken");
        }
        DownloadSaver saver;
        test::FakeWebDownload first(QUrl("http://127.0.0.1/notes.txt"));
        test::FakeWebDownload second(QUrl("http://127.0.0.1/notes.txt"));
        saver.fromDownload(&first);
        saver.fromDownload(&second);
        QVERIFY(first.acceptedPath != second.acceptedPath);
        QVERIFY(first.acceptedPath != downloads() + "/.notes.txt.part");
        second.complete("second");
        QTRY_VERIFY(QFile::exists(downloads() + "/notes (1).txt"));
        first.complete("first");
        QTRY_COMPARE(savedFiles(),
                     (QStringList{".notes.txt.part", "notes (1).txt", "notes (2).txt", "notes.txt"}));
        QCOMPARE(contentOf(downloads() + "/notes.txt"), QByteArray("taken"));
        QCOMPARE(contentOf(downloads() + "/.notes.txt.part"), QByteArray("taken"));
        QCOMPARE(contentOf(downloads() + "/notes (1).txt"), QByteArray("second"));
        QCOMPARE(contentOf(downloads() + "/notes (2).txt"), QByteArray("first"));
    }

    // A download that ends without its whole file leaves nothing, is told (name and reason)
    // and makes no sound.
    void webDownloadFailuresLeaveNothingAndAreTold_data()
    {
        // Rows: an interruption reports the engine's own reason, a cancel reports "it was
        // cancelled", and a download idle past the 300 ms request timeout reports "0.3 s".
        QTest::addColumn<QString>("ending");
        QTest::addColumn<QString>("reason");
        QTest::newRow("interrupted") << "interrupted"
                                     << "Network error";
        QTest::newRow("cancelled") << "cancelled"
                                   << "it was cancelled";
        QTest::newRow("time-out") << "timeout"
                                  << "it did not complete within 0.3 s";
    }
    void webDownloadFailuresLeaveNothingAndAreTold()
    {
        QFETCH(QString, ending);
        QFETCH(QString, reason);
        NativeHost host;
        DownloadSaver saver;
        saver.setRequestTimeout(300ms);
        QSignalSpy failed(&saver, &DownloadSaver::failed);
        test::FakeWebDownload download(QUrl("https://127.0.0.1/pic"), "pic.png", "image/png");
        saver.fromDownload(&download);
        download.receive("part of it");
        if (ending == "interrupted")
            download.interrupt(reason);
        else if (ending == "cancelled")
            download.cancel();
        QTRY_COMPARE(failed.size(), 1);
        // The signal carries the file name and the reason.
        QCOMPARE(failed.first(), (QVariantList{"pic.png", reason}));
        // The time-out row never cancels in the test itself, so its one cancel must come from the
        // saver. An interrupted download is not cancelled.
        QCOMPARE(download.cancels, ending == "interrupted" ? 0 : 1);
        QCOMPARE(savedFiles(), QStringList());
        QCOMPARE(m_lines, QStringList{"[TAMSU] download failed: " + reason});
        // downloadFailureText builds the message shown to the user from the same name and reason.
        QCOMPARE(downloadFailureText("pic.png", reason), "Download of pic.png failed: " + reason);
        // Gives a late sound request time to show up before checking there was none.
        QTest::qWait(50);
        QCOMPARE(host.calls, QStringList());
        QVERIFY(saver.savedImagePaths().isEmpty());
    }

    // Images are told by their name or by the engine's MIME type; the name comes from the
    // engine, else from the address.
    void webDownloadNamesAndImages_data()
    {
        // Rows: an image is told by its name's extension or by an image/ MIME type. A suggested
        // name without an extension is kept as is, unlike on the data: path. Without a suggestion,
        // the name is the last path segment, percent-decoded and without the query. An empty path
        // gives "download", and a hostile name shrinks to "bashrc".
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<QString>("suggested");
        QTest::addColumn<QString>("mime");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("image");
        QTest::newRow("image by name") << QUrl("http://h/x") << "cat.png"
                                       << ""
                                       << "cat.png" << true;
        QTest::newRow("image by type") << QUrl("http://h/x") << "cat"
                                       << "image/webp"
                                       << "cat" << true;
        QTest::newRow("no image") << QUrl("http://h/x") << "cat.bin"
                                  << "application/octet-stream"
                                  << "cat.bin" << false;
        QTest::newRow("name from the address") << QUrl("https://h/a/b%20c.txt?q=1") << ""
                                               << ""
                                               << "b c.txt" << false;
        QTest::newRow("no name at all") << QUrl("https://h/") << ""
                                        << ""
                                        << "download" << false;
        QTest::newRow("hostile name") << QUrl("https://h/") << "../../.bashrc"
                                      << ""
                                      << "bashrc" << false;
    }
    void webDownloadNamesAndImages()
    {
        QFETCH(QUrl, url);
        QFETCH(QString, suggested);
        QFETCH(QString, mime);
        QFETCH(QString, file);
        QFETCH(bool, image);
        DownloadSaver saver;
        test::FakeWebDownload download(url, suggested, mime);
        saver.fromDownload(&download);
        download.complete("bytes");
        QTRY_COMPARE(savedFiles(), QStringList{file});
        QCOMPARE(saver.savedImagePaths(), image ? QStringList{downloads() + "/" + file} : QStringList());
    }

    // A data: address is decoded by the saver; other schemes are declined without a word.
    void webDownloadOfOtherSchemes_data()
    {
        // The engine download is always cancelled and no path is accepted. A data: address is then
        // decoded by the saver, with an unnamed one saved as "download.png". blob, file and ftp
        // addresses save nothing and log nothing.
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<QString>("suggested");
        QTest::addColumn<QStringList>("files");
        QTest::newRow("data, named") << QUrl(pngDataUrl()) << "cat" << QStringList{"cat.png"};
        QTest::newRow("data, unnamed") << QUrl(pngDataUrl()) << "" << QStringList{"download.png"};
        QTest::newRow("blob") << QUrl("blob:https://gemini.google.com/1234") << "x.png" << QStringList();
        QTest::newRow("file") << QUrl("file:///etc/passwd") << "x.png" << QStringList();
        QTest::newRow("ftp") << QUrl("ftp://127.0.0.1/x.png") << "x.png" << QStringList();
    }
    void webDownloadOfOtherSchemes()
    {
        QFETCH(QUrl, url);
        QFETCH(QString, suggested);
        QFETCH(QStringList, files);
        DownloadSaver saver;
        test::FakeWebDownload download(url, suggested);
        saver.fromDownload(&download);
        QVERIFY(download.acceptedPath.isEmpty());
        QCOMPARE(download.cancels, 1);
        // QTRY, because the data: save finishes after fromDownload returns.
        QTRY_COMPARE(savedFiles(), files);
        QCOMPARE(m_lines, QStringList());
    }

    // The studio closes during a download: it is cancelled and its hidden file goes.
    void closingTheStudioCancelsItsDownloads()
    {
        // The download outlives the saver; destroying the saver mid-transfer must cancel it once
        // and remove the partial hidden file.
        test::FakeWebDownload download(QUrl("https://127.0.0.1/big.bin"));
        {
            DownloadSaver saver;
            saver.fromDownload(&download);
            download.receive("some");
        }
        QCOMPARE(download.cancels, 1);
        QTRY_VERIFY(download.ended);
        QCOMPARE(savedFiles(), QStringList());
    }

    // Nowhere to put it: the engine's download is declined and the user told.
    void webDownloadWithoutAFolderIsTold()
    {
        // Declining happens at once: the cancel and the failed signal are already there when
        // fromDownload returns. The name comes from the address and the reason starts with "Could
        // not create the folder".
        QFile blocker(downloads());
        QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
        blocker.close();
        DownloadSaver saver;
        QSignalSpy failed(&saver, &DownloadSaver::failed);
        test::FakeWebDownload download(QUrl("https://127.0.0.1/a.txt"));
        saver.fromDownload(&download);
        QCOMPARE(download.cancels, 1);
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first().value(0).toString(), "a.txt");
        QVERIFY(failed.first().value(1).toString().startsWith("Could not create the folder"));
    }

    // The data: road tells its failures the same way.
    void dataUrlFailuresAreTold()
    {
        // The reason in the failed signal is exactly the text after the log prefix.
        DownloadSaver saver;
        QSignalSpy failed(&saver, &DownloadSaver::failed);
        QCoro::waitFor(saver.fromDataUrl("data:,50%zz", "broken.txt"));
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first().value(0).toString(), "broken.txt");
        QCOMPARE("[TAMSU] download failed: " + failed.first().value(1).toString(), m_lines.value(0));
    }
};

QTEST_GUILESS_MAIN(TestDownloadSaver)
#include "tst_download_saver.moc"
