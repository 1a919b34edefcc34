// The in-app browser screen end to end with the real web engine: pages served over HTTPS on
// 127.0.0.1 under real host names, the screen on a page stack as the home screen pushes it.
#include "config/built_in_settings.h"
#include "net/host_lookup.h"
#include "platform/share_sheet.h"
#include "platform/web/permission_prompt.h"
#include "platform/web/web_engine_layer.h"
#include "platform/web/web_graphics.h"
#include "platform/web/web_profile.h"
#include "screens/home/home_content.h"
#include "screens/home/home_controller.h"
#include "screens/home/home_screen.h"
#include "screens/in_app_browser/doh_request_proxy.h"
#include "screens/in_app_browser/in_app_webview_layers.h"
#include "screens/in_app_browser/in_app_webview_screen.h"
#include "screens/in_app_browser/in_app_webview_state.h"
#include "screens/in_app_browser/network_recovery.h"
#include "screens/in_app_browser/network_settings.h"
#include "support/api_fixture.h"
#include "support/doh_peer.h"
#include "support/fake_folders.h"
#include "support/fake_host_lookup.h"
#include "support/page_server.h"
#include "support/task_capture.h"
#include "ui/page_stack.h"
#include "ui/route.h"
#include "ui/snack_bar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace tamsu;
using namespace tamsu::test;

namespace {

// Generous: a busy two-core machine may take long to start the web engine.
constexpr int kTimeout = 60000;

const QString kAccounts = QString::fromLatin1(builtin::kGoogleAccountsHost);
const QString kSite = QStringLiteral("www.example.org");
// Another origin of the same site, as a site's own static content server.
const QString kStaticSite = QStringLiteral("static.example.org");

QString https(const QString &host, const QString &path)
{
    return QStringLiteral("https://") + host + path;
}

const QByteArray kStylePage = R"(<!DOCTYPE html><html><head><title>Styled</title></head><body>
<div class="ad" id="ad">ad</div>
<div title="it's" id="quoted">quoted</div>
<p class="note" id="note">note</p>
<span class="x" id="spanx">span</span>
<div id="box" data-q='a"b'>box</div>
<div id="plain">plain</div>
</body></html>)";

const QByteArray kPlainPage =
    "<!DOCTYPE html><html><head><title>Plain</title></head><body>plain</body></html>";

QByteArray redPixelPng()
{
    QImage pixel(1, 1, QImage::Format_RGB32);
    pixel.fill(Qt::red);
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    pixel.save(&png, "PNG");
    return png.data();
}

} // namespace

class TestInAppWeb : public QObject {
    Q_OBJECT
public:
    // As the host starts: the web engine's OpenGL context waits for the first web view.
    static void initMain() { deferWebGraphics(); }

private:
    QTemporaryDir m_temp;
    PageServer m_server;
    std::unique_ptr<FakeFolders> m_folders;
    std::unique_ptr<ApiFixture> m_api;
    std::unique_ptr<QWidget> m_window;
    PageStack *m_stack = nullptr;
    QPointer<InAppWebViewScreen> m_screen;
    int m_closes = 0;

    // Pushes the screen as the home screen does: an onClose that pops its route.
    InAppWebViewScreen *open(const QString &url)
    {
        m_window = std::make_unique<QWidget>();
        m_window->resize(1000, 700);
        m_stack = new PageStack(m_window.get());
        m_stack->setGeometry(m_window->rect());
        m_stack->push(new QWidget);
        m_closes = 0;
        auto *screen = new InAppWebViewScreen(
            url,
            [this] {
                ++m_closes;
                if (m_screen)
                    Route::of(m_screen)->close();
            },
            true);
        m_screen = screen;
        m_stack->push(screen);
        m_stack->finishTransition();
        m_window->show();
        return screen;
    }

    WebViewController *page() const { return webEngineLayer().controllerOf(m_screen->webView()); }

    nlohmann::json evaluate(const QString &source)
    {
        auto result = captureResult(page()->evaluateJavascript(source));
        if (!QTest::qWaitFor([&] { return result->has_value(); }, kTimeout))
            return QStringLiteral("timed out").toStdString();
        return (*result)->ok ? (*result)->value : nlohmann::json((*result)->error.toStdString());
    }

    // The expression's value as JSON text.
    QString js(const QString &expression) { return QString::fromStdString(evaluate(expression).dump()); }

    bool pageSays(const QString &expression, const nlohmann::json &expected)
    {
        return QTest::qWaitFor([&] { return evaluate(expression) == expected; }, kTimeout);
    }

    bool loaded() const
    {
        return m_screen && m_screen->state().webViewCreated() && !m_screen->state().isLoading();
    }

    // The resources of the CORS rows. The other origin's server allows the page's origin with
    // credentials, as a site's own static server does, unless told otherwise; the page's own
    // origin sends no CORS headers, which it needs none of.
    void serveCorsResources(const QString &pageOrigin, bool otherAllowsPage)
    {
        const QList<QPair<QByteArray, QByteArray>> allowed{
            {"Access-Control-Allow-Origin", pageOrigin.toLatin1()},
            {"Access-Control-Allow-Credentials", "true"}};
        const QList<QPair<QByteArray, QByteArray>> headers = otherAllowsPage ? allowed : decltype(allowed)();
        const auto serve = [&](const QString &path, const QByteArray &body, const QByteArray &type) {
            m_server.setHandler(path, [=](const ServedRequest &request) {
                const bool other = request.header("host").split(':').first() == kStaticSite.toLatin1();
                return ServedPage{body, type, 200, other ? headers : decltype(headers)()};
            });
        };
        serve(QStringLiteral("/cors/module.js"), "import {word} from './word.js'; window.marker = word;",
              "text/javascript");
        serve(QStringLiteral("/cors/word.js"), "export const word = 'imported';", "text/javascript");
        serve(QStringLiteral("/cors/classic.js"), "window.marker = 'classic';", "text/javascript");
        serve(QStringLiteral("/cors/style.css"), "#probe { color: rgb(1, 2, 3); }", "text/css");
        serve(QStringLiteral("/cors/pixel.png"), redPixelPng(), "image/png");
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_temp.isValid());
        qputenv("TAMSU_DATA_DIR", m_temp.filePath(QStringLiteral("data")).toUtf8());
        WebProfile::setStoragePath(m_temp.filePath(QStringLiteral("profile")));
        m_folders = std::make_unique<FakeFolders>();
        m_folders->temporaryFolder = m_temp.filePath(QStringLiteral("tmp"));
        m_api = std::make_unique<ApiFixture>();

        QVERIFY2(m_server.start({kSite, kStaticSite}), "the page server needs the openssl tool");
        m_server.configureWebEngine(
            {kAccounts, QString::fromLatin1(builtin::kGoogleAccountManagementHost), kSite, kStaticSite});
        // Devices to ask for, so that a request for them reaches the permission answer.
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
                qgetenv("QTWEBENGINE_CHROMIUM_FLAGS") + " --use-fake-device-for-media-stream");
        m_server.setPage(QStringLiteral("/styled"), kStylePage);
        m_server.setPage(QStringLiteral("/one"), kPlainPage);
        m_server.setPage(QStringLiteral("/two"), kPlainPage);
        m_server.setPage(QStringLiteral("/signin/oauth/consent"), kPlainPage);
    }

    void cleanup()
    {
        m_window.reset();
        ShareSheet::clearNextAnswers();
        ShareSheet::clearRequests();
    }

    void cleanupTestCase() { m_api.reset(); }

    // The backend's rules reach the page as data: selectors with quotes and line ends work,
    // and values that look like script stay text.
    void styleRulesApplied()
    {
        m_api->signIn();
        m_api->backend.setStyleRules(
            nlohmann::json::array({".ad", "[title=\"it's\"]", "p.note,\n  span.x"}),
            nlohmann::json::array(
                {{{"selector", "#box[data-q='a\"b']"}, {"styles", "color: rgb(1, 2, 3) !important;"}},
                 {{"selector", "\"); window.pwned = 1; //"}, {"styles", "color: red;"}},
                 {{"selector", "#plain"},
                  {"styles", "'); window.pwned = 2; ('</style><script>window.pwned = 3</script>"}}}));
        InAppWebViewScreen *screen = open(https(kSite, QStringLiteral("/one")));
        QTRY_VERIFY_WITH_TIMEOUT(screen->state().styleRulesFetched() && loaded(), kTimeout);
        page()->loadUrl(QUrl(https(kSite, QStringLiteral("/styled"))));
        QVERIFY(pageSays(QStringLiteral("document.getElementById('ad').classList.contains('tamsu-hidden')"),
                         true));

        for (const char *id : {"ad", "quoted", "note", "spanx"})
            QCOMPARE(js(QStringLiteral("getComputedStyle(document.getElementById('%1')).display")
                            .arg(QLatin1String(id))),
                     QStringLiteral("\"none\""));
        QCOMPARE(js(QStringLiteral("getComputedStyle(document.getElementById('plain')).display")),
                 QStringLiteral("\"block\""));
        QCOMPARE(js(QStringLiteral("getComputedStyle(document.getElementById('box')).color")),
                 QStringLiteral("\"rgb(1, 2, 3)\""));
        QCOMPARE(js(QStringLiteral("typeof window.pwned")), QStringLiteral("\"undefined\""));

        // A later load stop in the same page adds no second style element.
        auto again = captureDone(screen->state().onLoadStop(QUrl(https(kSite, QStringLiteral("/styled")))));
        QTRY_VERIFY_WITH_TIMEOUT(*again, kTimeout);
        QCOMPARE(js(QStringLiteral("document.querySelectorAll('#tamsu-hide-styles').length")),
                 QStringLiteral("1"));
        QCOMPARE(js(QStringLiteral("typeof window.pwned")), QStringLiteral("\"undefined\""));
        m_api->backend.setStyleRules(nlohmann::json::array(), nlohmann::json::array());
    }

    // navigator.share with files reaches the share bridge and the share sheet.
    void pageShareReachesTheShareSheet()
    {
        open(https(kSite, QStringLiteral("/one")));
        QTRY_VERIFY_WITH_TIMEOUT(loaded(), kTimeout);
        QVERIFY(pageSays(QStringLiteral("document.getElementById('tamsu-hide-styles') !== null"), true));
        ShareSheet::setNextAnswer(ShareResult::success);
        evaluate(QStringLiteral("window.shared = 'pending';"
                                "navigator.share({files: [new File([new Uint8Array([1, 2, 3])], 'a.png', "
                                "{type: 'image/png'})], text: 'Look'})"
                                ".then(function () { window.shared = 'ok'; }, function (e) { window.shared = "
                                "'failed: ' + e; }); true"));
        QVERIFY(pageSays(QStringLiteral("window.shared"), "ok"));
        QTRY_COMPARE_WITH_TIMEOUT(ShareSheet::requests().size(), 1, kTimeout);
        const ShareRequest request = ShareSheet::requests().first();
        QCOMPARE(request.subject, QStringLiteral("Look"));
        QCOMPARE(request.text, QStringLiteral("Look"));
        QCOMPARE(request.files.size(), 1);
        QCOMPARE(request.files[0].mimeType, QStringLiteral("image/png"));
        QFile file(request.files[0].path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("\x01\x02\x03", 3));
        QTRY_VERIFY_WITH_TIMEOUT(m_stack->snackBars()->isShowing(), kTimeout);
        QCOMPARE(m_stack->snackBars()->current().text, QStringLiteral("Shared 1 file(s) successfully!"));

        // Text alone is nothing this platform can share.
        evaluate(QStringLiteral("navigator.share({text: 'x'}).then(function () { window.textShare = 'ok'; },"
                                " function (e) { window.textShare = e.name; }); true"));
        QVERIFY(pageSays(QStringLiteral("window.textShare"), "NotSupportedError"));
        QCOMPARE(ShareSheet::requests().size(), 1);
    }

    // A page shares two files: the share dialog itself comes up over the overlay, and closing it
    // leaves the page without the overlay.
    void pageShareOfTwoFilesShowsTheShareDialog()
    {
        open(https(kSite, QStringLiteral("/one")));
        QTRY_VERIFY_WITH_TIMEOUT(loaded(), kTimeout);
        evaluate(QStringLiteral("navigator.share({files: ["
                                "new File([new Uint8Array(300000)], 'a.png', {type: 'image/png'}),"
                                "new File([new Uint8Array(300000)], 'b.png', {type: 'image/png'})]}); true"));
        const auto dialogShown = [this] {
            Route *top = m_stack->currentRoute();
            return top && qobject_cast<ShareSheetDialog *>(top->widget()) && top->root()->isVisible() &&
                   top->widget()->isVisible() && !m_stack->isAnimating();
        };
        QTRY_VERIFY_WITH_TIMEOUT(dialogShown(), kTimeout);
        QCOMPARE(ShareSheet::requests().size(), 1);
        QCOMPARE(ShareSheet::requests().first().files.size(), 2);
        QCOMPARE(m_screen->state().share()->shareStatus(), QStringLiteral("Opening share dialog..."));
        // What the window shows (its last frame, not a fresh painting) is the dialog's white card.
        const QRect card = m_stack->currentRoute()->widget()->geometry();
        const auto cardShown = [&] {
            const QImage shown = m_window->screen()->grabWindow(m_window->winId()).toImage();
            return shown.pixelColor(card.center().x(), card.top() + 8) == QColor(Qt::white);
        };
        QTRY_VERIFY_WITH_TIMEOUT(cardShown(), 5000);

        // The dialog has the keyboard, whether or not the window is the active one.
        QWidget *keyboard = m_window->focusWidget();
        QWidget *layer = m_stack->currentRoute()->root();
        QVERIFY(keyboard && (keyboard == layer || layer->isAncestorOf(keyboard)));
        QTest::keyClick(keyboard, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!m_screen->state().share()->isSharing(), kTimeout);
        QCOMPARE(m_stack->currentRoute()->widget(), m_screen.data());
    }

    void signInCompletionClosesTheScreen()
    {
        open(https(kAccounts, QStringLiteral("/signin/oauth/consent?client=1")));
        QTRY_COMPARE_WITH_TIMEOUT(m_closes, 1, kTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(m_stack->depth() == 1, kTimeout);
        QCOMPARE(m_closes, 1);
    }

    // Camera and microphone are refused without asking; notifications are put to the user;
    // the location is never offered.
    void permissions()
    {
        open(https(kSite, QStringLiteral("/one")));
        QTRY_VERIFY_WITH_TIMEOUT(loaded(), kTimeout);
        const int asked = PermissionPrompt::askedCount();
        evaluate(QStringLiteral("navigator.mediaDevices.getUserMedia({video: true, audio: true})"
                                ".then(function () { window.media = 'granted'; }, function (e) { "
                                "window.media = e.name; }); true"));
        QVERIFY(pageSays(QStringLiteral("window.media"), "NotAllowedError"));
        QCOMPARE(PermissionPrompt::askedCount(), asked);

        PermissionPrompt::setNextAnswer(true);
        evaluate(QStringLiteral(
            "Notification.requestPermission().then(function (r) { window.notes = r; }); true"));
        QVERIFY(pageSays(QStringLiteral("window.notes"), "granted"));
        QCOMPARE(PermissionPrompt::askedCount(), asked + 1);

        evaluate(
            QStringLiteral("navigator.geolocation.getCurrentPosition(function () { window.geo = 'yes'; },"
                           " function (e) { window.geo = e.code; }); true"));
        QVERIFY(pageSays(QStringLiteral("window.geo"), 1));
        QCOMPARE(PermissionPrompt::askedCount(), asked + 1);
    }

    void errorView()
    {
        // A port the engine refuses to use: a failure that is no network error.
        InAppWebViewScreen *screen = open(QStringLiteral("http://127.0.0.1:6000/"));
        QTRY_VERIFY_WITH_TIMEOUT(screen->layers()->errorView(), kTimeout);
        QCOMPARE(InAppWebViewLayers::textsOf(screen->layers()->errorView()),
                 (QStringList{QStringLiteral("Unable to load page"),
                              QStringLiteral("Please check your internet connection and try again."),
                              QStringLiteral("Retry"), QStringLiteral("Go Back")}));
        QVERIFY(!screen->layers()->connectingOverlay());

        // Retry counts attempt 0 of 5 at first and ends at the error view again.
        QTest::mouseClick(screen->layers()->errorView()->retryButton(), Qt::LeftButton);
        QVERIFY(screen->layers()->connectingOverlay());
        QVERIFY(InAppWebViewLayers::textsOf(screen->layers()->connectingOverlay())
                    .contains(QStringLiteral("Attempt 0 of 5")));
        QVERIFY(!screen->layers()->errorView());
        QTRY_VERIFY_WITH_TIMEOUT(screen->layers()->errorView(), kTimeout);

        QTest::mouseClick(screen->layers()->errorView()->goBackButton(), Qt::LeftButton);
        QCOMPARE(m_closes, 1);
    }

    // Downloads by the roads a page takes: a link to a document (an intercepted navigation) and a
    // download link to a data address (the page script's batch), saved into the Tamsu folder with
    // the download box showing meanwhile; images also land in the album.
    void pageDownloadsReachTheFolder()
    {
        const QString documents = m_temp.filePath(QStringLiteral("Documents"));
        m_folders->documentsFolder = documents;
        m_folders->picturesFolder = m_temp.filePath(QStringLiteral("Pictures"));
        const QByteArray pdf("%PDF-1.4 report");
        m_server.setPage(QStringLiteral("/files/report.pdf"), ServedPage{pdf, "application/pdf", 200, {}});
        const QByteArray png = QByteArray::fromHex("89504e470d0a1a0a") + QByteArray(40, 'p');
        m_server.setPage(
            QStringLiteral("/links"),
            QStringLiteral("<!doctype html><body><a id=doc href='/files/report.pdf'>report</a>"
                           "<a id=img download='x.png' href='data:image/png;base64,%1'>image</a>")
                .arg(QString::fromLatin1(png.toBase64()))
                .toUtf8());
        open(m_server.httpUrl(QStringLiteral("/links")).toString());
        QTRY_VERIFY_WITH_TIMEOUT(loaded(), kTimeout);
        QVERIFY(pageSays(QStringLiteral("!!window.__tamsuDownloadInjected"), true));
        QSignalSpy box(&m_screen->state(), &InAppWebViewState::changed);
        evaluate(QStringLiteral("document.getElementById('doc').click(); true"));
        evaluate(QStringLiteral("document.getElementById('img').click(); true"));
        const QString folder = documents + QStringLiteral("/Tamsu");
        QTRY_COMPARE_WITH_TIMEOUT(QDir(folder).entryList(QDir::Files).size(), 2, kTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(!m_screen->state().isDownloading(), kTimeout);
        const QStringList saved = QDir(folder).entryList(QDir::Files, QDir::Name);
        QCOMPARE(saved.filter(QRegularExpression(QStringLiteral("^tamsu_\\d+_[a-z0-9]{6}_1\\.pdf$"))).size(),
                 1);
        const QStringList images =
            saved.filter(QRegularExpression(QStringLiteral("^tamsu_\\d+_[a-z0-9]{6}_1\\.png$")));
        QCOMPARE(images.size(), 1);
        QCOMPARE(QDir(m_temp.filePath(QStringLiteral("Pictures/Tamsu"))).entryList(QDir::Files), images);
        QFile file(folder + u'/' + images.first());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), png);
        // The page stayed where it was: the document link was no navigation.
        QCOMPARE(page()->url().path(), QStringLiteral("/links"));
        QVERIFY(box.count() > 0);
        m_folders->documentsFolder.reset();
        m_folders->picturesFolder.reset();
    }

    // Once the request proxy is on, a page of a problematic host still talks to its own origin:
    // its fetch() calls keep their method, body and origin, and its images still load.
    void pageKeepsItsOwnRequestsOnceTheProxyIsOn()
    {
        FakeHostLookup lookup; // the system resolves nothing, as where the proxy is needed
        HostLookup::setInstance(&lookup);
        NetworkSettings settings;
        settings.problematicDomains = {QStringLiteral("example.org")};
        NetworkSettings::overrideForTests(settings);
        const auto restore = qScopeGuard([] {
            HostLookup::setInstance(nullptr);
            NetworkSettings::overrideForTests(std::nullopt);
        });
        m_server.setHandler(QStringLiteral("/echo"), [](const ServedRequest &request) {
            const nlohmann::json echo{{"method", request.method.toStdString()},
                                      {"body", request.body.toStdString()}};
            return ServedPage{QByteArray::fromStdString(echo.dump()), "application/json", 200, {}};
        });
        m_server.setPage(QStringLiteral("/pixel.png"), ServedPage{redPixelPng(), "image/png", 200, {}});

        open(https(kSite, QStringLiteral("/one")));
        QTRY_VERIFY_WITH_TIMEOUT(loaded(), kTimeout);
        m_screen->state().recovery()->proxy().activate();
        QVERIFY(m_screen->state().recovery()->dnsProxyActive());

        evaluate(QStringLiteral(R"(window.results = null;
            function call(init) {
                return fetch('/echo', init).then(function (r) {
                    return r.json().then(function (echo) {
                        return {status: r.status, redirected: r.redirected, url: r.url,
                                method: echo.method, body: echo.body};
                    });
                });
            }
            Promise.all([call({method: 'POST', headers: {'Content-Type': 'application/json'},
                               body: JSON.stringify({a: 1})}),
                         call({})])
                .then(function (r) { window.results = r; },
                      function (e) { window.results = 'failed: ' + e; });
            true)"));
        QVERIFY(pageSays(QStringLiteral("window.results !== null"), true));
        const std::string echo = https(kSite, QStringLiteral("/echo")).toStdString();
        const nlohmann::json expected = nlohmann::json::array(
            {{{"status", 200},
              {"redirected", false},
              {"url", echo},
              {"method", "POST"},
              {"body", R"({"a":1})"}},
             {{"status", 200}, {"redirected", false}, {"url", echo}, {"method", "GET"}, {"body", ""}}});
        const nlohmann::json results = evaluate(QStringLiteral("window.results"));
        QVERIFY2(results == expected, results.dump().c_str());
        for (const ServedRequest &request : m_server.requestsFor(QStringLiteral("/echo")))
            QVERIFY2(request.method == "POST" || request.method == "GET", request.method.constData());

        evaluate(QStringLiteral("var img = new Image();"
                                "img.onload = function () { window.pixel = img.naturalWidth; };"
                                "img.onerror = function () { window.pixel = 'error'; };"
                                "img.src = '/pixel.png'; true"));
        QVERIFY(pageSays(QStringLiteral("window.pixel"), 1));
        // The image was the proxy's to answer (it found no address and let the engine load it).
        QVERIFY(lookup.asked.contains(kSite));
    }

    // Sub-resources that a page loads in CORS mode (module scripts and their imports, images and
    // style sheets marked crossorigin) and in no-cors mode still load, whole and readable, when
    // they take the detour through the request proxy: both when the proxy answers them itself
    // and when it hands them back to the engine. Same-origin resources need no CORS headers from
    // their server; another origin's server decides, as without the detour: when it does not
    // allow the page, the CORS-mode loads fail and the no-cors ones still work.
    void corsModeResourcesSurviveTheProxy_data()
    {
        QTest::addColumn<QString>("load");
        QTest::addColumn<QString>("expected");
        // What the server is to see requested, each through the detour.
        QTest::addColumn<QStringList>("resources");
        QTest::addColumn<bool>("otherOrigin");
        QTest::addColumn<bool>("otherAllowsPage");
        QTest::addColumn<bool>("substituted");

        const auto image = [](const char *crossOrigin) {
            return QStringLiteral("var img = new Image(); %1"
                                  "img.onload = function () { window.marker = readable(img); };"
                                  "img.onerror = failed; img.src = at + '/cors/pixel.png';")
                .arg(crossOrigin ? QStringLiteral("img.crossOrigin = '%1';").arg(QLatin1String(crossOrigin))
                                 : QString());
        };
        const struct {
            const char *name;
            QString load;
            QString expected;
            QStringList resources;
            // What the page gets when another origin's server does not allow it.
            QString unallowed;
        } kinds[] = {
            {"module script with an import",
             QStringLiteral(
                 "var s = document.createElement('script'); s.type = 'module';"
                 "s.onerror = failed; s.src = at + '/cors/module.js'; document.head.appendChild(s);"),
             QStringLiteral("imported"),
             {QStringLiteral("/cors/module.js"), QStringLiteral("/cors/word.js")},
             QStringLiteral("error")},
            {"crossorigin image",
             image("anonymous"),
             QStringLiteral("readable"),
             {QStringLiteral("/cors/pixel.png")},
             QStringLiteral("error")},
            {"crossorigin image with credentials",
             image("use-credentials"),
             QStringLiteral("readable"),
             {QStringLiteral("/cors/pixel.png")},
             QStringLiteral("error")},
            {"crossorigin style sheet",
             QStringLiteral(
                 "var l = document.createElement('link'); l.rel = 'stylesheet';"
                 "l.crossOrigin = 'anonymous'; l.onerror = failed;"
                 "l.onload = function () {"
                 "  var rules; try { rules = l.sheet.cssRules.length; } catch (e) { rules = e.name; }"
                 "  window.marker = getComputedStyle(probe).color + ', rules: ' + rules; };"
                 "l.href = at + '/cors/style.css'; document.head.appendChild(l);"),
             QStringLiteral("rgb(1, 2, 3), rules: 1"),
             {QStringLiteral("/cors/style.css")},
             QStringLiteral("error")},
            {"classic script",
             QStringLiteral("var s = document.createElement('script'); s.onerror = failed;"
                            "s.src = at + '/cors/classic.js'; document.head.appendChild(s);"),
             QStringLiteral("classic"),
             {QStringLiteral("/cors/classic.js")},
             QStringLiteral("classic")},
            {"plain image",
             QStringLiteral("var img = new Image();"
                            "img.onload = function () { window.marker = 'width ' + img.naturalWidth; };"
                            "img.onerror = failed; img.src = at + '/cors/pixel.png';"),
             QStringLiteral("width 1"),
             {QStringLiteral("/cors/pixel.png")},
             QStringLiteral("width 1")},
        };
        const struct {
            const char *name;
            bool other;
            bool allowsPage;
        } origins[] = {{"same origin", false, true},
                       {"other origin", true, true},
                       {"other origin not allowing the page", true, false}};
        for (const auto &kind : kinds) {
            for (const auto &origin : origins) {
                for (const bool substituted : {true, false}) {
                    // A module that fails asks for no import.
                    const bool allowed = origin.allowsPage || kind.unallowed == kind.expected;
                    QTest::addRow("%s, %s, %s", kind.name, origin.name,
                                  substituted ? "substituted" : "sent back")
                        << kind.load << (allowed ? kind.expected : kind.unallowed)
                        << (allowed ? kind.resources : kind.resources.mid(0, 1)) << origin.other
                        << origin.allowsPage << substituted;
                }
            }
        }
    }
    void corsModeResourcesSurviveTheProxy()
    {
        QFETCH(QString, load);
        QFETCH(QString, expected);
        QFETCH(QStringList, resources);
        QFETCH(bool, otherOrigin);
        QFETCH(bool, otherAllowsPage);
        QFETCH(bool, substituted);

        // The system resolves nothing; the DNS-over-HTTPS resolver finds the page server for
        // every name (the proxy answers the request itself), or no address (the proxy hands the
        // request back to the engine).
        FakeHostLookup lookup;
        HostLookup::setInstance(&lookup);
        DohPeer doh;
        QVERIFY(doh.start());
        if (!substituted)
            doh.setAnswer(QStringLiteral("/resolve"), DohPeer::Answer{200, R"({"Status":3})", false});
        NetworkSettings settings;
        settings.problematicDomains = {QStringLiteral("example.org")};
        settings.dohResolvers = {doh.url(QStringLiteral("/resolve"))};
        settings.extraCaCertificates = {doh.certificate().certificate, m_server.certificate()};
        NetworkSettings::overrideForTests(settings);
        const auto restore = qScopeGuard([] {
            HostLookup::setInstance(nullptr);
            NetworkSettings::overrideForTests(std::nullopt);
        });

        // The proxy connects to the address's port, so every address names the server's.
        const auto origin = [this](const QString &host) {
            return QStringLiteral("https://%1:%2").arg(host).arg(m_server.httpsUrl({}).port());
        };
        const QString pageOrigin = origin(kSite);
        const QString resourceHost = otherOrigin ? kStaticSite : kSite;
        serveCorsResources(pageOrigin, otherAllowsPage);
        QHash<QString, qsizetype> served;
        for (const QString &path : resources)
            served.insert(path, m_server.requestsFor(path).size());

        open(pageOrigin + QStringLiteral("/one"));
        QTRY_VERIFY_WITH_TIMEOUT(loaded(), kTimeout);
        m_screen->state().recovery()->proxy().activate();
        evaluate(
            QStringLiteral("window.marker = null; var at = '%1';"
                           "function failed() { window.marker = 'error'; }"
                           "function readable(img) {"
                           "  var canvas = document.createElement('canvas');"
                           "  canvas.getContext('2d').drawImage(img, 0, 0);"
                           "  try { canvas.getContext('2d').getImageData(0, 0, 1, 1); return 'readable'; }"
                           "  catch (e) { return e.name; } }"
                           "var probe = document.createElement('div'); probe.id = 'probe';"
                           "document.body.appendChild(probe);"
                           "%2 true")
                .arg(origin(resourceHost), load));
        QVERIFY(pageSays(QStringLiteral("window.marker !== null"), true));
        QCOMPARE(js(QStringLiteral("window.marker")), u'"' + expected + u'"');

        // Each request took the detour: the proxy was asked for its host, and the server saw it
        // from the proxy's own connection (which asks for no compression) or from the engine.
        QVERIFY(lookup.asked.contains(resourceHost));
        for (const QString &path : resources) {
            const QList<ServedRequest> requests = m_server.requestsFor(path).mid(served.value(path));
            QVERIFY2(!requests.isEmpty(), qPrintable(path));
            for (const ServedRequest &request : requests)
                QCOMPARE(request.header("accept-encoding") == "identity", substituted);
        }
    }

    // A download link whose name is longer than the file system takes still saves the file,
    // under a shortened name; a download that fails says so.
    void longNamedDownloadIsSavedAndFailuresAreShown()
    {
        const QString documents = m_temp.filePath(QStringLiteral("LongNameDocuments"));
        m_folders->documentsFolder = documents;
        const auto restore = qScopeGuard([this] { m_folders->documentsFolder.reset(); });
        QString letters;
        for (int i = 0; i < 300; ++i)
            letters += QChar(u'a' + i % 26);
        const QString longPath = QStringLiteral("/files/noct.") + letters;
        m_server.setPage(longPath, ServedPage{"long named", {}, 200, {}});
        m_server.setPage(QStringLiteral("/files/gone.pdf"), ServedPage{"gone", "text/plain", 404, {}});
        m_server.setPage(QStringLiteral("/long-links"),
                         QStringLiteral("<!doctype html><body><a id=long href='%1?download'>long</a>"
                                        "<a id=gone href='/files/gone.pdf'>gone</a>")
                             .arg(longPath)
                             .toUtf8());
        open(m_server.httpUrl(QStringLiteral("/long-links")).toString());
        QTRY_VERIFY_WITH_TIMEOUT(loaded(), kTimeout);

        evaluate(QStringLiteral("document.getElementById('long').click(); true"));
        const QString folder = documents + QStringLiteral("/Tamsu");
        QTRY_COMPARE_WITH_TIMEOUT(QDir(folder).entryList(QDir::Files).size(), 1, kTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(!m_screen->state().isDownloading(), kTimeout);
        const QString saved = QDir(folder).entryList(QDir::Files).first();
        // An extension no name can carry is left out; the name keeps its rule.
        QVERIFY2(QRegularExpression(QStringLiteral("^tamsu_\\d+_[a-z0-9]{6}_1$")).match(saved).hasMatch(),
                 qPrintable(saved));
        QFile file(folder + u'/' + saved);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("long named"));
        QTRY_VERIFY_WITH_TIMEOUT(m_stack->snackBars()->isShowing(), kTimeout);
        QCOMPARE(m_stack->snackBars()->current().text, QStringLiteral("Saved to tamsu album in Gallery"));

        evaluate(QStringLiteral("document.getElementById('gone').click(); true"));
        QTRY_VERIFY_WITH_TIMEOUT(m_stack->snackBars()->isShowing() &&
                                     m_stack->snackBars()->current().text.contains(QLatin1String("404")),
                                 kTimeout);
        QCOMPARE(m_stack->snackBars()->current().text, QStringLiteral("Download failed with status: 404"));
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 1);
    }

    // Back goes back in the page first and leaves the screen from its first page.
    void backLeavesFromTheFirstPage()
    {
        InAppWebViewScreen *screen = open(https(kSite, QStringLiteral("/one")));
        QTRY_VERIFY_WITH_TIMEOUT(loaded(), kTimeout);
        page()->loadUrl(QUrl(https(kSite, QStringLiteral("/two"))));
        QTRY_VERIFY_WITH_TIMEOUT(page()->url().path() == QLatin1String("/two") && page()->canGoBack(),
                                 kTimeout);
        QVERIFY(m_stack->requestBack());
        QTRY_COMPARE_WITH_TIMEOUT(page()->url().path(), QStringLiteral("/one"), kTimeout);
        QCOMPARE(m_closes, 0);
        QTRY_VERIFY_WITH_TIMEOUT(!page()->canGoBack(), kTimeout);
        QVERIFY(m_stack->requestBack());
        QCOMPARE(m_closes, 1);
        QVERIFY(!screen->isVisible() || m_stack->depth() == 1);
    }

    // The road from the home screen: its Google button opens the screen at the backend's Google
    // sign-in address, and a completed sign-in brings the user back to the home screen.
    void homeGoogleButtonOpensTheScreen()
    {
        m_api->signIn();
        const QString address = https(kAccounts, QStringLiteral("/signin/oauth/consent?from=home"));
        m_api->backend.setGoogleLoginUrl(address);
        m_window = std::make_unique<QWidget>();
        m_window->resize(1000, 700);
        m_stack = new PageStack(m_window.get());
        m_stack->setGeometry(m_window->rect());
        auto *home = new HomeScreen(QStringLiteral("Asha Rao"));
        m_stack->push(home);
        m_window->show();
        QTRY_COMPARE_WITH_TIMEOUT(home->controller().googleButtonAddress(), address, kTimeout);

        Q_EMIT home->content()->googleRequested();
        QTRY_COMPARE_WITH_TIMEOUT(m_stack->depth(), 2, kTimeout);
        auto *screen = qobject_cast<InAppWebViewScreen *>(m_stack->currentRoute()->widget());
        QVERIFY(screen);
        QCOMPARE(screen->url(), address);
        QVERIFY(screen->showDownloadSnack());
        QTRY_COMPARE_WITH_TIMEOUT(m_stack->depth(), 1, kTimeout);
        QCOMPARE(m_stack->currentRoute()->widget(), home);
    }

    // A window that the page opens shows in a dialog that its close button closes.
    void newWindowShowsInADialog()
    {
        open(https(kSite, QStringLiteral("/one")));
        QTRY_VERIFY_WITH_TIMEOUT(loaded(), kTimeout);
        evaluate(QStringLiteral("window.open('%1'); true").arg(https(kSite, QStringLiteral("/two"))));
        QTRY_VERIFY_WITH_TIMEOUT(m_stack->currentRoute()->kind() == Route::Kind::dialog, kTimeout);
        QWidget *popup = m_stack->currentRoute()->widget();
        QCOMPARE(popup->objectName(), QStringLiteral("in-app-popup"));
        auto *close = popup->findChild<QAbstractButton *>(QStringLiteral("in-app-popup-close"));
        QVERIFY(close);
        QTest::mouseClick(close, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(m_stack->currentRoute()->widget() == m_screen, kTimeout);
    }
};

QTEST_MAIN(TestInAppWeb)
#include "tst_in_app_web.moc"
