#include "studio/web/download_saver.h"

#include "engine/message_bus.h"
#include "engine/method_channel.h"
#include "platform/debug_log.h"
#include "support/fake_folders.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QNetworkCookie>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

using namespace tamsu;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

const QByteArray kPng = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452") + QByteArray(64, '\x7f');
const QString kUserAgent =
    QStringLiteral("Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 "
                   "(KHTML, like Gecko) Version/17.5 Safari/605.1.15");

QString pngDataUrl(const QByteArray &bytes = kPng)
{
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
}

// A server on 127.0.0.1 that answers every request with the same raw bytes, then closes.
class RawAnswerServer : public QTcpServer {
public:
    explicit RawAnswerServer(QByteArray answer)
    {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this, answer] {
            QTcpSocket *socket = nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [socket, answer] {
                socket->readAll();
                socket->write(answer);
                socket->disconnectFromHost();
            });
        });
    }
    QUrl address(const char *path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(QLatin1String(path)));
    }
};

// A server on 127.0.0.1 whose one answer the test writes piece by piece, and ends by closing.
class StreamingServer : public QTcpServer {
public:
    StreamingServer()
    {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            m_socket = nextPendingConnection();
            connect(m_socket, &QTcpSocket::readyRead, m_socket, [this] {
                m_socket->readAll();
                asked = true;
            });
        });
    }
    QUrl address(const char *path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(QLatin1String(path)));
    }
    void send(const QByteArray &bytes) { m_socket->write(bytes); }
    void close() { m_socket->disconnectFromHost(); }

    bool asked = false;

private:
    QTcpSocket *m_socket = nullptr;
};

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

class FakeCookieSource : public CookieSource {
public:
    QList<QNetworkCookie> cookiesFor(const QUrl &url) const override
    {
        asked << url;
        return byHost.value(url.host());
    }
    QHash<QString, QList<QNetworkCookie>> byHost;
    mutable QList<QUrl> asked;
};

// What the local server saw of one request.
struct SeenRequest {
    QString path;
    QList<QByteArray> cookies;
    QList<QByteArray> userAgents;
};

// A local HTTP server with fixed answers per path.
class DownloadPeer {
public:
    DownloadPeer()
    {
        m_port = m_server.listen(QHostAddress::LocalHost, 0);
        QVERIFY(m_port != 0);
    }

    void serve(const QString &path, QHttpServerResponder::StatusCode status, const QByteArray &type = {},
               const QByteArray &body = {}, const QByteArray &location = {})
    {
        m_server.route(path, [=, this](const QHttpServerRequest &request) {
            SeenRequest seen{request.url().path(), {}, {}};
            for (const auto &[key, value] : request.headers()) {
                if (key.compare("cookie", Qt::CaseInsensitive) == 0)
                    seen.cookies << value;
                if (key.compare("user-agent", Qt::CaseInsensitive) == 0)
                    seen.userAgents << value;
            }
            requests << seen;
            QHttpServerResponse response =
                type.isEmpty() ? QHttpServerResponse(body, status) : QHttpServerResponse(type, body, status);
            if (!location.isEmpty())
                response.addHeader("Location", location);
            return response;
        });
    }

    QUrl url(const QString &pathAndQuery, const QString &host = QStringLiteral("127.0.0.1")) const
    {
        return QUrl(QStringLiteral("http://%1:%2%3").arg(host).arg(m_port).arg(pathAndQuery));
    }

    QList<SeenRequest> requests;

private:
    QHttpServer m_server;
    quint16 m_port = 0;
};

// The host program's end of "tamsu/native", answering each call as the test says.
class NativeHost {
public:
    enum class Answer { success, error, notImplemented, noHandler };

    explicit NativeHost(Answer answer = Answer::success)
        : m_channel(QStringLiteral("tamsu/native"), m_bus.hostSide())
    {
        engine::setAppMessenger(m_bus.appSide());
        if (answer == Answer::noHandler)
            return;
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
    bool argumentsWereNull = true;
    std::function<void()> onCall;

private:
    engine::MessageBus m_bus;
    engine::MethodChannel m_channel;
};

} // namespace

Q_DECLARE_METATYPE(NativeHost::Answer)

class TestDownloadSaver : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<test::FakeFolders> m_folders;
    QStringList m_lines;
    DebugSink m_previousSink;

    QString downloads() const { return m_root->filePath("Downloads"); }
    QStringList savedFiles() const
    {
        return QDir(downloads()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

private Q_SLOTS:
    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        m_folders = std::make_unique<test::FakeFolders>();
        m_folders->downloadsFolder = downloads();
        m_lines.clear();
        m_previousSink = setDebugSink([this](const QString &line) { m_lines << line; });
    }

    void cleanup()
    {
        setDebugSink(m_previousSink);
        m_folders.reset();
        m_root.reset();
    }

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
        QCOMPARE(m_lines, QStringList());
        QCOMPARE(savedFiles(), QStringList{file});
        QCOMPARE(contentOf(downloads() + "/" + file), bytes);
        QCOMPARE(saver.savedImagePaths(), image ? QStringList{downloads() + "/" + file} : QStringList());
    }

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
    void soundFailuresChangeNothing()
    {
        QFETCH(NativeHost::Answer, answer);
        NativeHost host(answer);
        DownloadSaver saver;
        const std::optional<QString> error = QCoro::waitFor(saver.save(kPng, "a.png", std::nullopt));
        QVERIFY(!error);
        QCOMPARE(contentOf(downloads() + "/a.png"), kPng);
        QCOMPARE(saver.savedImagePaths(), QStringList{downloads() + "/a.png"});
        QCOMPARE(m_lines, QStringList());
    }

    void noSoundWithoutASavedFile()
    {
        NativeHost host;
        DownloadPeer peer;
        peer.serve("/gone.png", QHttpServerResponder::StatusCode::NotFound);
        DownloadSaver saver;
        QCoro::waitFor(saver.fromDataUrl("data:image/png;base64,!!", "bad"));
        QCoro::waitFor(saver.fromRequest(DownloadRequest{peer.url("/gone.png"), std::nullopt, {}}));
        m_folders->downloadsFolder.reset();
        const auto restoreHome = qScopeGuard([home = qgetenv("HOME")] { qputenv("HOME", home); });
        qunsetenv("HOME");
        QCoro::waitFor(saver.fromDataUrl(pngDataUrl(), "nowhere"));
        QCOMPARE(host.calls, QStringList());
    }

    void takenNamesGetACounter()
    {
        DownloadSaver saver;
        QCoro::waitFor(saver.fromDataUrl(pngDataUrl("first"), "download"));
        QCoro::waitFor(saver.fromDataUrl(pngDataUrl("second"), "download"));
        QCOMPARE(savedFiles(), (QStringList{"download (1).png", "download.png"}));
        QCOMPARE(contentOf(downloads() + "/download.png"), QByteArray("first"));
        QCOMPARE(contentOf(downloads() + "/download (1).png"), QByteArray("second"));
    }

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
        if (bytes.isEmpty()) {
            QCOMPARE(savedFiles(), QStringList());
            QCOMPARE(m_lines.size(), 1);
        } else {
            QCOMPARE(m_lines, QStringList());
            QVERIFY(contentOf(downloads() + "/big.png") == bytes);
        }
    }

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

    void downloadsFolderFallsBackToHome()
    {
        const QByteArray home = qgetenv("HOME");
        const QByteArray profile = qgetenv("USERPROFILE");
        const bool hadProfile = qEnvironmentVariableIsSet("USERPROFILE");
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

        // Neither: dropped without a word.
        qunsetenv("USERPROFILE");
        const std::optional<QString> error = QCoro::waitFor(saver.save(kPng, "c.png", std::nullopt));
        QVERIFY(!error);
        QCOMPARE(m_lines, QStringList());
        QCOMPARE(saver.savedImagePaths().size(), 2);
    }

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

    void requestOfAnotherSchemeIsIgnored_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::newRow("blob") << QUrl("blob:https://gemini.google.com/1234");
        QTest::newRow("file") << QUrl("file:///etc/passwd");
        QTest::newRow("ftp") << QUrl("ftp://127.0.0.1/x.png");
    }
    void requestOfAnotherSchemeIsIgnored()
    {
        QFETCH(QUrl, url);
        FakeCookieSource cookies;
        DownloadSaver saver(&cookies);
        QCoro::waitFor(saver.fromRequest(DownloadRequest{url, QStringLiteral("x.png"), {}}));
        QCOMPARE(savedFiles(), QStringList());
        QCOMPARE(m_lines, QStringList());
        QVERIFY(cookies.asked.isEmpty());
    }

    void requestWithDataUrl_data()
    {
        QTest::addColumn<std::optional<QString>>("suggested");
        QTest::addColumn<QString>("file");
        QTest::newRow("no suggestion") << std::optional<QString>() << "download.png";
        QTest::newRow("empty suggestion") << std::optional<QString>(QString()) << "png";
        QTest::newRow("suggestion") << std::optional<QString>("cat") << "cat.png";
    }
    void requestWithDataUrl()
    {
        QFETCH(std::optional<QString>, suggested);
        QFETCH(QString, file);
        DownloadSaver saver;
        QCoro::waitFor(saver.fromRequest(DownloadRequest{QUrl(pngDataUrl()), suggested, {}}));
        QCOMPARE(savedFiles(), QStringList{file});
        QCOMPARE(contentOf(downloads() + "/" + file), kPng);
    }

    void httpDownload_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<std::optional<QString>>("suggested");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("image");
        const std::optional<QString> none;
        QTest::newRow("suggested name")
            << "/a/b.jpg" << std::optional<QString>("given.png") << "given.png" << true;
        QTest::newRow("empty suggestion takes the segment")
            << "/a/b.jpg" << std::optional<QString>(QString()) << "b.jpg" << true;
        QTest::newRow("last segment, query dropped") << "/a/b.jpg?size=2&x=..%2F" << none << "b.jpg" << true;
        QTest::newRow("encoded segment") << "/a/my%20pic.jpg" << none << "my pic.jpg" << true;
        QTest::newRow("trailing slash") << "/dir/" << none << "download" << false;
        QTest::newRow("no path") << "" << none << "download" << false;
        QTest::newRow("image by content type")
            << "/webp" << std::optional<QString>("file.bin") << "file.bin" << true;
        QTest::newRow("no extension added from the type") << "/noext" << none << "noext" << true;
        QTest::newRow("type of no image") << "/plain" << none << "plain" << false;
    }
    void httpDownload()
    {
        QFETCH(QString, path);
        QFETCH(std::optional<QString>, suggested);
        QFETCH(QString, file);
        QFETCH(bool, image);
        DownloadPeer peer;
        peer.serve("/a/b.jpg", QHttpServerResponder::StatusCode::Ok, "image/jpeg", "JPEG");
        peer.serve("/a/my pic.jpg", QHttpServerResponder::StatusCode::Ok, "image/jpeg", "JPEG");
        peer.serve("/dir/", QHttpServerResponder::StatusCode::Ok, "text/plain", "JPEG");
        peer.serve("/", QHttpServerResponder::StatusCode::Ok, "text/html", "JPEG");
        peer.serve("/webp", QHttpServerResponder::StatusCode::Ok, "image/webp", "JPEG");
        peer.serve("/noext", QHttpServerResponder::StatusCode::Ok, "image/png", "JPEG");
        peer.serve("/plain", QHttpServerResponder::StatusCode::Ok, {}, "JPEG");
        DownloadSaver saver;
        QCoro::waitFor(saver.fromRequest(DownloadRequest{peer.url(path), suggested, {}}));
        QCOMPARE(m_lines, QStringList());
        QCOMPARE(savedFiles(), QStringList{file});
        QCOMPARE(contentOf(downloads() + "/" + file), QByteArray("JPEG"));
        QCOMPARE(saver.savedImagePaths(), image ? QStringList{downloads() + "/" + file} : QStringList());
    }

    void httpSendsStoreCookiesAndUserAgent()
    {
        DownloadPeer peer;
        peer.serve("/img.png", QHttpServerResponder::StatusCode::Ok, "image/png", kPng);
        FakeCookieSource cookies;
        cookies.byHost.insert("127.0.0.1",
                              {QNetworkCookie("SID", "abc"), QNetworkCookie("__Secure-1PSID", "x=y")});
        DownloadSaver saver(&cookies);
        QCoro::waitFor(saver.fromRequest(DownloadRequest{peer.url("/img.png"), std::nullopt, {}}));
        QCOMPARE(peer.requests.size(), 1);
        QCOMPARE(peer.requests.first().cookies, QList<QByteArray>{"SID=abc; __Secure-1PSID=x=y"});
        QCOMPARE(peer.requests.first().userAgents, QList<QByteArray>{kUserAgent.toLatin1()});
        QCOMPARE(contentOf(downloads() + "/img.png"), kPng);

        // Without cookies for the address there is no cookie header at all.
        cookies.byHost.clear();
        DownloadSaver plain;
        QCoro::waitFor(plain.fromRequest(DownloadRequest{peer.url("/img.png"), std::nullopt, {}}));
        QCOMPARE(peer.requests.size(), 2);
        QCOMPARE(peer.requests.last().cookies, QList<QByteArray>());
        QCOMPARE(peer.requests.last().userAgents.size(), 1);
    }

    void redirectsCarryEachHopsOwnCookies()
    {
        DownloadPeer peer;
        peer.serve("/landing", QHttpServerResponder::StatusCode::Ok, "image/png", kPng);
        peer.serve("/here", QHttpServerResponder::StatusCode::Found, {}, {}, "/landing");
        peer.serve("/away", QHttpServerResponder::StatusCode::Found, {}, {},
                   peer.url("/landing", "localhost").toEncoded());
        FakeCookieSource cookies;
        cookies.byHost.insert("127.0.0.1", {QNetworkCookie("SID", "secret")});
        DownloadSaver saver(&cookies);

        QCoro::waitFor(saver.fromRequest(DownloadRequest{peer.url("/here"), std::nullopt, {}}));
        QCOMPARE(peer.requests.size(), 2);
        QCOMPARE(peer.requests.at(1).path, "/landing");
        QCOMPARE(peer.requests.at(1).cookies, QList<QByteArray>{"SID=secret"});

        QCoro::waitFor(saver.fromRequest(DownloadRequest{peer.url("/away"), std::nullopt, {}}));
        QCOMPARE(peer.requests.size(), 4);
        QCOMPARE(peer.requests.at(2).cookies, QList<QByteArray>{"SID=secret"});
        QCOMPARE(peer.requests.at(3).path, "/landing");
        QCOMPARE(peer.requests.at(3).cookies, QList<QByteArray>()); // another host: not its cookies
        QCOMPARE(peer.requests.at(3).userAgents.size(), 1);
        // Both are named after the address that was asked for.
        QCOMPARE(savedFiles(), (QStringList{"away", "here"}));
        QCOMPARE(m_lines, QStringList());
    }

    void httpStatusOutsideSuccessIsDroppedSilently_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("404") << 404;
        QTest::newRow("500") << 500;
        QTest::newRow("403") << 403;
        QTest::newRow("300 without a location") << 300;
    }
    void httpStatusOutsideSuccessIsDroppedSilently()
    {
        QFETCH(int, status);
        DownloadPeer peer;
        peer.serve("/x.png", QHttpServerResponder::StatusCode(status), "image/png", kPng);
        DownloadSaver saver;
        QCoro::waitFor(saver.fromRequest(DownloadRequest{peer.url("/x.png"), std::nullopt, {}}));
        QCOMPARE(peer.requests.size(), 1);
        QCOMPARE(savedFiles(), QStringList());
        QCOMPARE(m_lines, QStringList());
    }

    void httpConnectionFailureIsLogged()
    {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        const quint16 port = closed.serverPort();
        closed.close();
        DownloadSaver saver;
        QCoro::waitFor(saver.fromRequest(
            DownloadRequest{QUrl(QStringLiteral("http://127.0.0.1:%1/x.png").arg(port)), {}, {}}));
        QCOMPARE(m_lines, QStringList{"[TAMSU] download failed: Connection refused"});
        QCOMPARE(savedFiles(), QStringList());
    }

    void httpAnswerFramings_data()
    {
        QTest::addColumn<QByteArray>("answer");
        const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n";
        QTest::newRow("length") << head + "Content-Length: 7\r\n\r\nPNGDATA";
        QTest::newRow("chunked, in pieces")
            << head + "Transfer-Encoding: chunked\r\n\r\n3\r\nPNG\r\n4;name=x\r\nDATA\r\n0\r\n\r\n";
        QTest::newRow("until the connection closes") << head + "\r\nPNGDATA";
    }
    void httpAnswerFramings()
    {
        // Every way an answer may frame its body gives the whole file.
        QFETCH(QByteArray, answer);
        RawAnswerServer server(answer);
        QVERIFY(server.isListening());
        DownloadSaver saver;
        QCoro::waitFor(saver.fromRequest(DownloadRequest{server.address("/x.png"), {}, {}}));
        QCOMPARE(m_lines, QStringList());
        QCOMPARE(savedFiles(), QStringList{"x.png"});
        QCOMPARE(contentOf(downloads() + "/x.png"), QByteArray("PNGDATA"));
    }

    void httpAnswerCutShortIsDropped_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("fewer bytes than announced") << QByteArray(
            "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 1000\r\n\r\npartial");
        QTest::newRow("chunked body without its last chunk")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nTransfer-Encoding: chunked\r\n\r\n"
                          "7\r\npartial\r\n");
        QTest::newRow("chunked body broken inside a chunk")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nTransfer-Encoding: chunked\r\n\r\n"
                          "A\r\npart");
        QTest::newRow("chunked body without the end of its last chunk")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nTransfer-Encoding: chunked\r\n\r\n"
                          "7\r\npartial\r\n0\r\n");
    }
    void httpAnswerCutShortIsDropped()
    {
        // The server closes the connection in the middle of a successful answer: what
        // arrived is no whole file and must not be saved as one.
        QFETCH(QByteArray, answer);
        NativeHost host;
        RawAnswerServer closing(answer);
        QVERIFY(closing.isListening());
        DownloadSaver saver;
        QCoro::waitFor(saver.fromRequest(DownloadRequest{closing.address("/x.png"), {}, {}}));
        QCOMPARE(m_lines.size(), 1);
        QVERIFY2(m_lines.first().startsWith("[TAMSU] download failed: "), qPrintable(m_lines.first()));
        QCOMPARE(savedFiles(), QStringList());
        QVERIFY(saver.savedImagePaths().isEmpty());
        QCOMPARE(host.calls, QStringList());
    }

    void httpBodyTakesItsNameOnlyWhenWhole()
    {
        // The body goes to a hidden file in Downloads as it arrives; the name is given once whole.
        const QByteArray body(3 * 1024 * 1024, 'b');
        StreamingServer server;
        QVERIFY(server.isListening());
        DownloadSaver saver;
        QCoro::Task<void> download = saver.fromRequest(DownloadRequest{server.address("/x.bin"), {}, {}});
        QTRY_VERIFY(server.asked);
        server.send("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" +
                    body.first(body.size() / 2));
        QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(downloads() + "/.x.bin.part").size(), body.size() / 2, 20000);
        QCOMPARE(savedFiles(), QStringList{".x.bin.part"});
        server.send(body.sliced(body.size() / 2));
        QCoro::waitFor(download);
        QCOMPARE(m_lines, QStringList());
        QCOMPARE(savedFiles(), QStringList{"x.bin"});
        QVERIFY(contentOf(downloads() + "/x.bin") == body);
    }

    void httpBodyCutAfterStreamingLeavesNothing_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<bool>("chunked");
        const QByteArray ok = "HTTP/1.1 200 OK\r\n";
        QTest::newRow("longer than sent") << ok + "Content-Length: 1000000000\r\n\r\n" << false;
        QTest::newRow("chunked") << ok + "Transfer-Encoding: chunked\r\n\r\n" << true;
        // Far more than any memory: streamed as it comes, never set aside.
        QTest::newRow("chunk size of an exbibyte")
            << ok + "Transfer-Encoding: chunked\r\n\r\nfffffffffffffff\r\n"
            << false;
    }
    void httpBodyCutAfterStreamingLeavesNothing()
    {
        QFETCH(QByteArray, head);
        QFETCH(bool, chunked);
        NativeHost host;
        StreamingServer server;
        QVERIFY(server.isListening());
        DownloadSaver saver;
        QCoro::Task<void> download = saver.fromRequest(DownloadRequest{server.address("/x.png"), {}, {}});
        QTRY_VERIFY(server.asked);
        server.send(head);
        const QByteArray piece(256 * 1024, 'p');
        for (int i = 0; i < 16; ++i)
            server.send(chunked ? "40000\r\n" + piece + "\r\n" : piece);
        // Four megabytes reached the disk while the answer still runs.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(downloads() + "/.x.png.part").size() >= 16 * piece.size(), 20000);
        server.close();
        QCoro::waitFor(download);
        QCOMPARE(m_lines.size(), 1);
        QVERIFY2(m_lines.first().startsWith("[TAMSU] download failed: "), qPrintable(m_lines.first()));
        QCOMPARE(savedFiles(), QStringList());
        QVERIFY(saver.savedImagePaths().isEmpty());
        QCOMPARE(host.calls, QStringList());
    }

    void httpAnswerTooSlowIsDroppedWithTheTimeout()
    {
        // Headers at once, then the body stalls: the limit is on the whole answer.
        QTcpServer stalling;
        QVERIFY(stalling.listen(QHostAddress::LocalHost, 0));
        QList<QTcpSocket *> sockets;
        connect(&stalling, &QTcpServer::newConnection, this, [&] {
            QTcpSocket *socket = stalling.nextPendingConnection();
            sockets << socket;
            connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                socket->readAll();
                socket->write(
                    "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 1000\r\n\r\npartial");
            });
        });
        DownloadSaver saver;
        saver.setRequestTimeout(300ms);
        QElapsedTimer elapsed;
        elapsed.start();
        QCoro::waitFor(saver.fromRequest(DownloadRequest{
            QUrl(QStringLiteral("http://127.0.0.1:%1/x.png").arg(stalling.serverPort())), {}, {}}));
        QVERIFY(elapsed.elapsed() >= 250);
        QCOMPARE(m_lines, QStringList{"[TAMSU] download failed: the download did not complete within 0.3 s"});
        QCOMPARE(savedFiles(), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestDownloadSaver)
#include "tst_download_saver.moc"
