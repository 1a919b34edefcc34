// Roads a user takes in the studio that once brought the program down, taken in the real web
// engine with the host program's window around the studio: downloads by every road, each
// followed by the download sound asked for over the real channel "tamsu/native", a file the page
// makes while other local programs hold connections to the program's upload address, and popups
// that the page writes itself. TAMSU_ROAD_ROUNDS repeats each road (once by default).
#include "main_window.h"
#include "studio_web_fixture.h"
#include "ui/route.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <vector>

using namespace tamsu;
using namespace tamsu::test;

namespace {

int rounds()
{
    return std::max(1, qEnvironmentVariableIntValue("TAMSU_ROAD_ROUNDS"));
}

} // namespace

class TestStudioRoads : public QObject, public StudioWebFixture {
    Q_OBJECT
private:
    std::unique_ptr<host::MainWindow> m_host;
    int m_downloads = 0;

    // Clicks a link to `href` in the studio page, with the download attribute `name`.
    bool clickDownload(const QString &href, const QString &name)
    {
        return evaluate(
                   m_controller->mainController(),
                   QStringLiteral("var a = document.createElement('a'); a.href = '%1'; a.download = '%2';"
                                  "document.body.appendChild(a); a.click(); a.remove(); true")
                       .arg(href, name))
            .ok;
    }

    // A blob the page makes, as the studio page makes its pictures.
    QString blobAddress(const QByteArray &text)
    {
        const ScriptResult made =
            evaluate(m_controller->mainController(),
                     QStringLiteral("URL.createObjectURL(new Blob(['%1']))").arg(QString::fromUtf8(text)));
        return made.value.is_string() ? QString::fromStdString(made.value.get<std::string>()) : QString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(initStudioWeb(), "the page server needs the openssl tool");
        serveFiles();
        // The host program's window: its engine carries the application's messages and its
        // side of "tamsu/native" answers them.
        m_host = std::make_unique<host::MainWindow>();
        QVERIFY(engine::appMessenger());
    }

    void cleanup() { endStudio(); }

    void cleanupTestCase()
    {
        m_host.reset();
        releaseStudioWeb();
    }

    void downloadsByEveryRoad_data()
    {
        QTest::addColumn<QString>("road");
        QTest::newRow("data") << QStringLiteral("data");
        // A file the page makes: its bytes are posted to the program's one-time address.
        QTest::newRow("blob") << QStringLiteral("blob");
        QTest::newRow("http") << QStringLiteral("http");
        QTest::newRow("https") << QStringLiteral("https");
    }
    void downloadsByEveryRoad()
    {
        QFETCH(QString, road);
        QVERIFY(startStudio());
        QSignalSpy sounds(m_host.get(), &host::MainWindow::downloadSoundPlayed);
        constexpr int kPerRound = 3;
        for (int round = 0; round < rounds(); ++round) {
            // One link at a time: a cross-origin link navigates (the engine ignores its download
            // name), and a second click at once would cancel that navigation before it answers.
            for (int i = 0; i < kPerRound; ++i) {
                const QString name = QStringLiteral("%1-%2.bin").arg(road).arg(++m_downloads);
                QString href;
                if (road == QLatin1String("data"))
                    href = QStringLiteral("data:application/octet-stream;base64,") +
                           QString::fromLatin1(QByteArray("bytes of " + name.toUtf8()).toBase64());
                else if (road == QLatin1String("blob"))
                    href = blobAddress(QByteArray("bytes of " + name.toUtf8()));
                else if (road == QLatin1String("http"))
                    href = m_server.httpUrl(QStringLiteral("/file?") + name).toString();
                else // the studio's own address, which sends the browser on to the file
                    href = QString::fromLatin1(builtin::kGeminiOrigin) + QStringLiteral("/export?") + name;
                QVERIFY(clickDownload(href, name));
                const QString path = m_folders.downloadsDir + u'/' + name;
                QTRY_COMPARE_WITH_TIMEOUT(contentsOf(path), QByteArray("bytes of " + name.toUtf8()),
                                          kTimeout);
            }
            QTRY_COMPARE_WITH_TIMEOUT(sounds.size(), (round + 1) * kPerRound, kTimeout);
        }
        // Still the studio: the page answers and no splash covers it.
        QVERIFY(!m_controller->splashVisible());
        QVERIFY(m_controller->mainOnGemini());
        QVERIFY(evaluate(m_controller->mainController(), QStringLiteral("document.title")).value == "Studio");
        QCOMPARE(QDir(m_folders.downloadsDir).entryList(QDir::Files).filter(road + u'-').size(),
                 rounds() * kPerRound);
    }

    // Programs on the same computer hold connections to the address the page posts its files
    // to, trickling bytes that never make a request: the page's post still gets through.
    void blobUploadGetsPastHeldConnections()
    {
        QVERIFY(startStudio());
        WebViewController *page = m_controller->mainController();
        // What became of each of the page's posts: the answer's status, or -1 when it failed.
        QVERIFY(evaluate(page,
                         QStringLiteral(
                             "window.posts = []; var plainFetch = window.fetch;"
                             "window.fetch = function (address, options) {"
                             "  var result = plainFetch.apply(this, arguments);"
                             "  if (options && options.method === 'POST') {"
                             "    var post = {address: String(address), status: 0}; window.posts.push(post);"
                             "    result.then(function (r) { post.status = r.status; },"
                             "                function () { post.status = -1; });"
                             "  }"
                             "  return result;"
                             "}; true"))
                    .ok);
        const auto postStatus = [&](int index) {
            const ScriptResult status = evaluate(
                page, QStringLiteral("window.posts.length > %1 ? window.posts[%1].status : 0").arg(index));
            return status.value.is_number() ? status.value.get<int>() : 0;
        };
        const auto download = [&](const QString &name) {
            const QByteArray bytes = "bytes of " + name.toUtf8();
            return clickDownload(blobAddress(bytes), name) &&
                   waitUntil([&] { return contentsOf(m_folders.downloadsDir + u'/' + name) == bytes; },
                             kTimeout);
        };

        // The first file opens the program's upload address.
        QVERIFY(download(QStringLiteral("held-1.bin")));
        QTRY_COMPARE_WITH_TIMEOUT(postStatus(0), 201, kTimeout);
        const ScriptResult address = evaluate(page, QStringLiteral("window.posts[0].address"));
        QVERIFY(address.value.is_string());
        const QUrl uploads(QString::fromStdString(address.value.get<std::string>()));
        QCOMPARE(uploads.host(), QStringLiteral("127.0.0.1"));

        std::vector<std::unique_ptr<QTcpSocket>> held;
        for (int i = 0; i < 16; ++i) {
            held.push_back(std::make_unique<QTcpSocket>());
            held.back()->connectToHost(QHostAddress::LocalHost, quint16(uploads.port()));
        }
        QTimer drip;
        connect(&drip, &QTimer::timeout, &drip, [&held] {
            for (const auto &socket : held)
                if (socket->state() == QAbstractSocket::ConnectedState)
                    socket->write("P");
        });
        drip.start(200);
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(held.begin(), held.end(),
                                             [](const auto &socket) {
                                                 return socket->state() == QAbstractSocket::ConnectedState;
                                             }),
                                 kTimeout);

        // Arrived by the post itself, not by the page's slower road through the web channel.
        QVERIFY(download(QStringLiteral("held-2.bin")));
        QTRY_COMPARE_WITH_TIMEOUT(postStatus(1), 201, kTimeout);
    }

    // Sign-in pages write into the window they open; the popup shows what was written.
    void popupWrittenByScript_data()
    {
        QTest::addColumn<QString>("open");
        QTest::addColumn<int>("writeAfterMs");
        QTest::newRow("opened empty, written at once") << QStringLiteral("window.open()") << 0;
        QTest::newRow("about:blank, written 3 s later")
            << QStringLiteral("window.open('about:blank', '', 'width=400,height=500')") << 3000;
    }
    void popupWrittenByScript()
    {
        QFETCH(QString, open);
        QFETCH(int, writeAfterMs);
        QVERIFY(startStudio());
        PageStack *stack = m_harness->m_stack;
        WebViewController *page = m_controller->mainController();
        for (int round = 0; round < rounds(); ++round) {
            const QString title = QStringLiteral("Written %1").arg(round);
            const QString write =
                QStringLiteral("w.document.write('<title>%1</title><p id=p>hi %2</p>'); w.document.close();")
                    .arg(title)
                    .arg(round);
            // At once means in the same script that opened the window, as sign-in pages do.
            const QString script =
                writeAfterMs == 0
                    ? QStringLiteral("var w = window.popup = %1; %2 true").arg(open, write)
                    : QStringLiteral("var w = window.popup = %1; setTimeout(function () { %2 }, %3); true")
                          .arg(open, write)
                          .arg(writeAfterMs);
            QVERIFY(evaluate(page, script).ok);
            QTRY_COMPARE_WITH_TIMEOUT(stack->depth(), 2, kTimeout);
            QWidget *popup = stack->currentRoute()->widget();
            QTRY_COMPARE_WITH_TIMEOUT(popup->windowTitle(), title, kTimeout);
            QVERIFY(evaluate(page, QStringLiteral("window.popup.document.getElementById('p').textContent"))
                        .value == QStringLiteral("hi %1").arg(round).toStdString());
            QVERIFY(evaluate(page, QStringLiteral("window.popup.close(); true")).ok);
            QTRY_COMPARE_WITH_TIMEOUT(stack->depth(), 1, kTimeout);
        }
        QVERIFY(evaluate(page, QStringLiteral("document.title")).value == "Studio");
    }

    // A window whose page its opener writes cannot be drawn by this engine: the dialog keeps its
    // header at the top, says so in the web view's place, and a click closes it.
    void writtenPopupIsClosedByAClick()
    {
        QVERIFY(startStudio());
        PageStack *stack = m_harness->m_stack;
        const QString script = QStringLiteral(
            "var w = window.open(); w.document.write('<button onclick=\\'window.close()\\'>Close</button>');"
            "w.document.close(); true");
        QVERIFY(evaluate(m_controller->mainController(), script).ok);
        QTRY_COMPARE_WITH_TIMEOUT(stack->depth(), 2, kTimeout);
        stack->finishTransition();
        QWidget *popup = stack->currentRoute()->widget();
        auto *header =
            popup->findChild<QAbstractButton *>(QStringLiteral("auth-popup-close"))->parentWidget();
        QWidget *notice = popup->findChild<QWidget *>(QStringLiteral("auth-popup-blank"));
        QVERIFY(notice);
        QTRY_VERIFY(notice->isVisible());
        QCOMPARE(header->y(), 0);
        QCOMPARE(notice->y(), header->height());
        QCOMPARE(notice->geometry().bottom(), popup->rect().bottom());
        auto *text = notice->findChild<QLabel *>();
        QVERIFY(text && text->isVisible() && text->text().contains(QStringLiteral("Close it")));
        auto *close = notice->findChild<QAbstractButton *>(QStringLiteral("auth-popup-blank-close"));
        QVERIFY(close && close->isVisible());
        QTest::mouseClick(close, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(stack->depth(), 1, kTimeout);
        QVERIFY(evaluate(m_controller->mainController(), QStringLiteral("document.title")).value == "Studio");
    }
};

QTEST_MAIN(TestStudioRoads)
#include "tst_studio_roads.moc"
