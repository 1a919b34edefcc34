// Downloads that a click on the studio page starts, in the real web engine inside the real
// studio shell: the engine's own fetch is what is saved (a single-use link, a form that posts
// to an export address, an answer the server encoded with gzip), from the test's page server
// and from Debian's nginx over HTTP/2 and HTTP/1.1; a failure leaves nothing in Downloads and
// a snack bar names the file and the reason.
#include "studio/app/studio_shell.h"
#include "studio_web_fixture.h"
#include "support/nginx_server.h"
#include "support/raw_http_peer.h"
#include "ui/snack_bar.h"

#include <QDir>
#include <QProcess>

using namespace tamsu;
using namespace tamsu::test;

namespace {

// A single-use file: this many bytes, enough to arrive in several pieces.
constexpr int kOnceSize = 307205;

// Byte i is 'a' + i mod 26, so byte 0 is 'a' and byte 27 is 'b'. Every call gives the same bytes,
// which the single-use rows compare against.
QByteArray onceBytes()
{
    QByteArray bytes(kOnceSize, Qt::Uninitialized);
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char('a' + i % 26);
    return bytes;
}

// Forty copies of one line, written to nginx's web root as plain text and served gzip-compressed
// by the page server.
const QByteArray kNotes = QByteArray("Static notes, served compressed.\n").repeated(40);

// Runs the gzip tool with -c, which writes to standard output, and -n, which leaves the name and
// time out of the header so equal input gives equal output. Closing the write channel ends gzip's
// input.
QByteArray gzipped(const QByteArray &bytes)
{
    QProcess gzip;
    gzip.start(QStringLiteral("gzip"), {QStringLiteral("-c"), QStringLiteral("-n")});
    gzip.write(bytes);
    gzip.closeWriteChannel();
    gzip.waitForFinished(10000);
    return gzip.readAllStandardOutput();
}

// For example, attachment("export.csv") gives attachment; filename="export.csv", the name the
// saved file must have.
QByteArray attachment(const QByteArray &name)
{
    return "attachment; filename=\"" + name + '"';
}

} // namespace

// One shell and controller serve the whole class: they are built in initTestCase and torn down in
// cleanupTestCase. Downloads is emptied before each test function so that each row sees only its
// own file.
class TestStudioDownloads : public QObject, public StudioWebFixture {
    Q_OBJECT
private:
    // Top-level window holding the page stack, which holds the shell's page.
    QWidget m_window;
    PageStack *m_stack = nullptr;
    StudioShell *m_shell = nullptr;
    // Raw listener whose canned answer promises more body than it sends; used by the cut body row.
    RawHttpPeer m_cutPeer;
    NginxServer m_nginx;
    // Set only after nginx started and its notes file was written; without it, nginx rows are
    // skipped.
    bool m_nginxRunning = false;
    // Tickets the /once handler has already served; a repeated ticket gets 410.
    QSet<QString> m_usedTickets;
    // Incremented per single-use row, so no two rows, on any server, share a ticket.
    int m_ticket = 0;

    WebViewController *page() const { return m_controller->mainController(); }
    QWidget *mainView() const
    {
        // The main layer is looked up by name and cast to MainWebView; its web view is the widget
        // that takes mouse input.
        return static_cast<MainWebView *>(m_shell->layer(QStringLiteral("main")))->webView();
    }

    QStringList downloaded() const
    {
        // Hidden files are listed too, so a leftover partial file would make the comparisons fail.
        return QDir(m_folders.downloadsDir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    QString snackText() const
    {
        // Empty when no snack bar shows, so a clean download compares equal to an empty string.
        return m_stack->snackBars()->isShowing() ? m_stack->snackBars()->current().text : QString();
    }

    // Puts `element` (a script expression) over the whole page and clicks it with the
    // engine's mouse input; false when the page never took the click.
    bool click(const QString &element)
    {
        // The element is stretched over the whole viewport at the highest z-index, so a click at
        // the view's centre lands on it. window.clicked is reset so that an earlier click does not
        // count.
        const QString script =
            QStringLiteral("var e = %1;"
                           "e.style = 'position:fixed;left:0;top:0;width:100%;height:100%;"
                           "z-index:2147483647';"
                           "e.addEventListener('click', function () { window.clicked = true; });"
                           "window.clicked = false; true")
                .arg(element);
        if (!evaluate(page(), script).ok)
            return false;
        // Each check clicks, waits 100 ms, then asks the page whether the click arrived, because
        // the page takes clicks only after drawing the element.
        return waitUntil(
            [&] {
                QTest::mouseClick(inputOf(mainView()), Qt::LeftButton, {}, mainView()->rect().center());
                QTest::qWait(100);
                return evaluate(page(), QStringLiteral("window.clicked === true")).value == true;
            },
            kTimeout);
    }

    // A non-empty download adds a download attribute; for example, "cut.bin" inserts a.download =
    // 'cut.bin';. Both strings are pasted into the script between single quotes.
    bool clickLink(const QString &href, const QString &download = {})
    {
        return click(
            QStringLiteral("(function () { var a = document.createElement('a'); a.href = '%1';"
                           "%2 a.textContent = 'download'; document.body.appendChild(a); return a; })()")
                .arg(href,
                     download.isEmpty() ? QString() : QStringLiteral("a.download = '%1';").arg(download)));
    }

    // Builds a POST form with one hidden field rows=all and clicks its submit button, so the
    // engine itself sends the body that /export reads.
    bool clickExport(const QString &action)
    {
        return click(
            QStringLiteral("(function () { var f = document.createElement('form'); f.method = 'post';"
                           "f.action = '%1'; var i = document.createElement('input'); i.type = 'hidden';"
                           "i.name = 'rows'; i.value = 'all'; f.appendChild(i);"
                           "var b = document.createElement('button'); b.type = 'submit';"
                           "b.textContent = 'export'; f.appendChild(b); document.body.appendChild(f);"
                           "return b; })()")
                .arg(action));
    }

    // The address of `path` on the server a row names.
    QString address(const QString &server, const QString &path) const
    {
        // nginx rows go to the nginx port that speaks the named protocol. Any other server name
        // goes to the studio origin, which the page server answers for.
        if (server == QLatin1String("nginx h2"))
            return QStringLiteral("https://127.0.0.1:%1%2").arg(m_nginx.http2Port()).arg(path);
        if (server == QLatin1String("nginx http/1.1"))
            return QStringLiteral("https://127.0.0.1:%1%2").arg(m_nginx.http1Port()).arg(path);
        return QString::fromLatin1(builtin::kGeminiOrigin) + path;
    }

    void servePages()
    {
        // 200 with the file the first time a ticket is shown, 410 afterwards.
        m_server.setHandler(QStringLiteral("/once"), [this](const ServedRequest &request) {
            // The ticket is the whole query: /once?3 gives ticket 3 and the file once-3.bin.
            const QString ticket = request.url.query();
            if (m_usedTickets.contains(ticket))
                return ServedPage{"gone", "text/plain", 410, {}};
            m_usedTickets.insert(ticket);
            return ServedPage{onceBytes(),
                              "application/octet-stream",
                              200,
                              {{"Content-Disposition", attachment("once-" + ticket.toUtf8() + ".bin")}}};
        });
        // Anything but POST gets 405. A POST's body is echoed into the CSV, so rows=all yields
        // id,form then 1,rows=all.
        m_server.setHandler(QStringLiteral("/export"), [](const ServedRequest &request) {
            if (request.method != "POST")
                return ServedPage{"use POST", "text/plain", 405, {{"Allow", "POST"}}};
            return ServedPage{"id,form\n1," + request.body + '\n',
                              "text/csv",
                              200,
                              {{"Content-Disposition", attachment("export.csv")}}};
        });
        // Compressed although nobody asked, as object stores serve pre-compressed files.
        m_server.setHandler(QStringLiteral("/static-notes.txt"), [](const ServedRequest &) {
            return ServedPage{
                gzipped(kNotes),
                "text/plain",
                200,
                {{"Content-Encoding", "gzip"}, {"Content-Disposition", attachment("static-notes.txt")}}};
        });
        // Answers 500 for the failure rows.
        m_server.setHandler(QStringLiteral("/broken"), [](const ServedRequest &) {
            return ServedPage{"oops", "text/plain", 500, {}};
        });
        // Redirects to itself on every request, so it never ends in a file.
        m_server.setHandler(QStringLiteral("/loop"), [](const ServedRequest &) {
            return ServedPage{{}, "text/plain", 302, {{"Location", "/loop"}}};
        });
        // The header promises 100000 bytes but only 1000 follow, so the body ends short.
        m_cutPeer.answer = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                           "Content-Disposition: attachment; filename=\"cut.bin\"\r\n"
                           "Content-Length: 100000\r\n\r\n" +
                           QByteArray(1000, 'x');
    }

    void startNginx()
    {
        // Without an nginx program, m_nginxRunning stays false and the nginx rows skip instead of
        // failing.
        if (NginxServer::program().isEmpty())
            return;
        // /once proxies to the page server's HTTP port, so the ticket set is shared with page
        // server rows. /go-once redirects there, keeping the query. /export answers a POST with
        // fixed CSV. /static-notes.txt comes from the web root with an attachment header.
        const QString locations =
            QStringLiteral("location = /once { proxy_pass http://127.0.0.1:%1; }"
                           "location = /go-once { return 302 /once$is_args$args; }"
                           "location = /export { if ($request_method != POST) { return 405; }"
                           "  add_header Content-Disposition 'attachment; filename=\"export.csv\"';"
                           "  default_type text/csv; return 200 \"id,form\\n1,nginx\\n\"; }"
                           "location = /static-notes.txt {"
                           "  add_header Content-Disposition 'attachment; filename=\"static-notes.txt\"'; }")
                .arg(m_server.httpUrl(QStringLiteral("/")).port());
        QVERIFY2(m_nginx.start(m_server.certificate(), m_server.key(), locations),
                 qPrintable(m_nginx.error()));
        // The file nginx serves as /static-notes.txt, uncompressed.
        QFile notes(m_nginx.www() + QStringLiteral("/static-notes.txt"));
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write(kNotes);
        m_nginxRunning = true;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Must come first: it starts the page server, whose handlers, port and certificate the
        // next steps use.
        QVERIFY2(initStudioWeb(), "the page server needs the openssl tool");
        servePages();
        QVERIFY(m_cutPeer.listen());
        startNginx();

        m_controller = std::make_unique<StudioController>(studioUrl().toString(), nullptr);
        m_window.resize(1200, 800);
        m_stack = new PageStack(&m_window);
        m_stack->setGeometry(m_window.rect());
        auto *shellPage = new QWidget;
        m_shell = new StudioShell(*m_controller, shellPage);
        m_stack->push(shellPage);
        m_window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_window));
        // Sized after the window is exposed, so the shell takes the page's final rectangle.
        m_shell->setGeometry(shellPage->rect());
        auto started = captureDone(m_controller->start());
        QVERIFY(waitUntil([&] { return *started; }, kTimeout));
        // The splash going away is taken as the page having reported ready.
        QVERIFY(waitUntil([&] { return !m_controller->splashVisible(); }, kTimeout));
    }

    // Removes the Downloads folder itself; listing a missing folder gives an empty list.
    void init() { QDir(m_folders.downloadsDir).removeRecursively(); }

    void cleanupTestCase()
    {
        // The shell goes before the controller it was built on is disposed; then the global folder
        // and window instances are cleared.
        delete m_shell;
        m_controller->dispose();
        m_controller.reset();
        releaseStudioWeb();
    }

    // What the engine received is what is saved, whatever a second request would get.
    void theEnginesDownloadIsSaved_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("kind");
        // Nine rows, one per server and kind, named like "nginx h2, posted form".
        for (const char *server : {"page server", "nginx h2", "nginx http/1.1"}) {
            for (const char *kind : {"single-use link", "posted form", "gzip-encoded answer"})
                QTest::addRow("%s, %s", server, kind)
                    << QString::fromLatin1(server) << QString::fromLatin1(kind);
        }
    }
    void theEnginesDownloadIsSaved()
    {
        QFETCH(QString, server);
        QFETCH(QString, kind);
        const bool nginx = server.startsWith(QLatin1String("nginx"));
        if (nginx && !m_nginxRunning)
            QSKIP("nginx is not installed");
        QString name;
        QByteArray expected;
        if (kind == QLatin1String("single-use link")) {
            // The second single-use row, for instance, uses ticket 2 and expects once-2.bin.
            const QString ticket = QString::number(++m_ticket);
            name = QStringLiteral("once-%1.bin").arg(ticket);
            expected = onceBytes();
            // Through nginx by way of a redirect.
            QVERIFY(clickLink(
                address(server, nginx ? QStringLiteral("/go-once?") : QStringLiteral("/once?")) + ticket));
        } else if (kind == QLatin1String("posted form")) {
            name = QStringLiteral("export.csv");
            // nginx returns its fixed body, while the page server echoes the posted rows=all.
            expected = nginx ? "id,form\n1,nginx\n" : "id,form\n1,rows=all\n";
            QVERIFY(clickExport(address(server, QStringLiteral("/export"))));
        } else {
            name = QStringLiteral("static-notes.txt");
            expected = kNotes;
            QVERIFY(clickLink(address(server, QStringLiteral("/static-notes.txt"))));
        }
        const QString path = m_folders.downloadsDir + u'/' + name;
        // Waits for the content first, then for the folder to hold only that name, so no temporary
        // or duplicate file remains.
        QTRY_COMPARE_WITH_TIMEOUT(contentsOf(path), expected, kTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(downloaded(), QStringList{name}, kTimeout);
        // A successful download shows no snack bar.
        QCOMPARE(snackText(), QString());
        // The access log shows which protocol actually reached nginx; on failure the log is
        // printed.
        if (server == QLatin1String("nginx h2"))
            QVERIFY2(m_nginx.accessLog().contains("HTTP/2.0"), m_nginx.accessLog().constData());
        if (server == QLatin1String("nginx http/1.1"))
            QVERIFY2(m_nginx.accessLog().contains("HTTP/1.1"), m_nginx.accessLog().constData());
    }

    // A download that fails leaves nothing in Downloads, and a snack bar says which and why.
    void failedDownloadsAreToldAndLeaveNothing_data()
    {
        QTest::addColumn<QString>("href");
        QTest::addColumn<QString>("name");
        const QString studio = QString::fromLatin1(builtin::kGeminiOrigin);
        QTest::newRow("404") << studio + QStringLiteral("/missing") << QStringLiteral("missing.txt");
        QTest::newRow("500") << studio + QStringLiteral("/broken") << QStringLiteral("broken.txt");
        QTest::newRow("redirect loop") << studio + QStringLiteral("/loop") << QStringLiteral("loop.txt");
        // The raw peer's short body, reached over plain HTTP.
        QTest::newRow("cut body") << QStringLiteral("http://127.0.0.1:%1/cut.bin").arg(m_cutPeer.port())
                                  << QStringLiteral("cut.bin");
    }
    void failedDownloadsAreToldAndLeaveNothing()
    {
        QFETCH(QString, href);
        QFETCH(QString, name);
        // The download attribute gives the name that the snack bar text must contain.
        QVERIFY(clickLink(href, name));
        const QString told = QStringLiteral("Download of %1 failed: ").arg(name);
        // The text must start with "Download of NAME failed: " and, as checked next, carry a
        // reason after it.
        QTRY_VERIFY2_WITH_TIMEOUT(snackText().startsWith(told), qPrintable(snackText()), kTimeout);
        QVERIFY(snackText().size() > told.size());
        // Nobody cancelled these: the reason must not say so.
        QVERIFY2(!snackText().contains(QLatin1String("cancel"), Qt::CaseInsensitive),
                 qPrintable(snackText()));
        // Polled, because any partial file may be removed only after the snack bar shows.
        QTRY_VERIFY2_WITH_TIMEOUT(downloaded().isEmpty(), qPrintable(downloaded().join(u',')), kTimeout);
    }
};

QTEST_MAIN(TestStudioDownloads)
#include "tst_studio_downloads.moc"
