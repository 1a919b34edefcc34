// The user's main road through the real program's window and the application's entry: launch,
// sign in by key events against the fake backend, the home screen, Start, and the studio page
// served over HTTPS on 127.0.0.1 under the Gemini host until it reports ready; then a download
// that the page makes lands in a temporary Downloads folder. A studio page that never gets ready
// shows the watchdog's messages.
#include "config/built_in_settings.h"
#include "main.h"
#include "main_window.h"
#include "platform/folders.h"
#include "platform/web/web_graphics.h"
#include "platform/web/web_profile.h"
#include "screens/account_screen_timing.h"
#include "screens/home_content.h"
#include "screens/home_controller.h"
#include "screens/home_screen.h"
#include "screens/sign_in_screen.h"
#include "studio/app/studio_controller.h"
#include "studio/app/studio_shell.h"
#include "studio/splash/splash_view.h"
#include "studio/studio_app.h"
#include "studio/surface/studio_surface.h"
#include "support/api_fixture.h"
#include "support/page_server.h"
#include "support/scaled_clock.h"
#include "support/task_capture.h"
#include "ui/page_stack.h"
#include "widgets/app_bottom_nav.h"
#include "widgets/app_nav_frame.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

using namespace tamsu;
using namespace tamsu::test;

namespace {

// Generous: a busy machine may take long to start the web engine.
constexpr int kTimeout = 90000;

const QString kGeminiHost = QUrl(QString::fromLatin1(builtin::kGeminiOrigin)).host();

class TempFolders : public Folders {
public:
    std::optional<QString> downloads() const override { return downloadsDir; }
    std::optional<QString> documents() const override { return std::nullopt; }
    std::optional<QString> applicationSupport() const override { return std::nullopt; }
    std::optional<QString> temporary() const override { return std::nullopt; }
    std::optional<QString> pictures() const override { return std::nullopt; }
    QString downloadsDir;
};

// A studio page that is usable (its text area appears) shortly after it loads.
const QByteArray kStudioPage = "<!DOCTYPE html><html><head><title>Studio</title></head><body>"
                               "<div role='navigation'>chats</div>"
                               "<script>setTimeout(function () {"
                               "  document.body.appendChild(document.createElement('textarea'));"
                               "}, 150);</script></body></html>";
// A studio page that never shows a text area, so it never reports ready.
const QByteArray kStuckPage = "<!DOCTYPE html><html><head><title>Stuck</title></head><body>"
                              "<p>still loading</p></body></html>";

} // namespace

class TestMainRoad : public QObject {
    Q_OBJECT
public:
    // As the host starts: the web engine's OpenGL context waits for the first web view.
    static void initMain() { deferWebGraphics(); }

private:
    QTemporaryDir m_temp;
    PageServer m_server;
    TempFolders m_folders;
    std::unique_ptr<ApiFixture> m_api;
    std::unique_ptr<host::MainWindow> m_window;

    TamsuStudioApp *app() const
    {
        return qobject_cast<TamsuStudioApp *>(m_window->engine()->view()->rootElement());
    }
    template <typename Page> Page *current() const
    {
        if (!app())
            return nullptr;
        Route *route = app()->pages()->currentRoute();
        return route ? qobject_cast<Page *>(route->widget()) : nullptr;
    }

    // The program's window with the application entered, signed out.
    void launch()
    {
        m_window = std::make_unique<host::MainWindow>();
        m_window->resize(1440, 900);
        m_window->show();
        m_window->engine()->run(&tamsu_app_main);
    }

    // Launch, sign in by keys, and land on the home screen.
    HomeScreen *signIn()
    {
        launch();
        SignInScreen *screen = nullptr;
        if (!QTest::qWaitFor([&] { return (screen = current<SignInScreen>()) != nullptr; }, kTimeout))
            return nullptr;
        auto *mobile = screen->findChild<QLineEdit *>(QStringLiteral("mobileField"));
        if (!QTest::qWaitFor([&] { return mobile->isVisible(); }, kTimeout))
            return nullptr;
        QTest::keyClicks(mobile, QStringLiteral("9876543210"));
        QTest::keyClick(mobile, Qt::Key_Return);
        auto *firstBox = screen->findChild<QLineEdit *>(QStringLiteral("otpBox0"));
        if (!QTest::qWaitFor([&] { return QApplication::focusWidget() == firstBox; }, kTimeout))
            return nullptr;
        for (const QChar digit : QStringLiteral("123456"))
            QTest::keyClicks(QApplication::focusWidget(), QString(digit));
        HomeScreen *home = nullptr;
        if (!QTest::qWaitFor([&] { return (home = current<HomeScreen>()) != nullptr; }, kTimeout))
            return nullptr;
        return home;
    }

    // Start on the home page, by a click as the user makes it.
    static bool start(HomeScreen *home)
    {
        if (!QTest::qWaitFor([&] { return home->controller().studioUrlFetched(); }, kTimeout))
            return false;
        QTest::mouseClick(home->content()->startButton(), Qt::LeftButton);
        return QTest::qWaitFor([&] { return home->studioSurface() && home->shownPage() == 1; }, kTimeout);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_temp.isValid());
        qputenv("TAMSU_DATA_DIR", m_temp.filePath(QStringLiteral("data")).toUtf8());
        qunsetenv("TAMSU_DIAG");
        WebProfile::setStoragePath(m_temp.filePath(QStringLiteral("profile")));
        m_folders.downloadsDir = m_temp.filePath(QStringLiteral("Downloads"));
        Folders::setInstance(&m_folders);
        QVERIFY2(m_server.start(), "the page server needs the openssl tool");
        m_server.configureWebEngine({kGeminiHost, QString::fromLatin1(builtin::kGoogleAccountsHost)});
        m_server.setPage(QStringLiteral("/app"), kStudioPage);
        m_server.setPage(QStringLiteral("/stuck"), kStuckPage);
        // Google's sign-in page sends a signed-in user straight back to the studio page.
        m_server.setPage(
            QStringLiteral("/ServiceLogin"),
            ServedPage{{},
                       "text/html",
                       302,
                       {{"Location", QString::fromLatin1(builtin::kGeminiOrigin).toUtf8() + "/stuck"}}});
    }

    void init() { m_api = std::make_unique<ApiFixture>(); }

    void cleanup()
    {
        m_window.reset();
        m_api.reset();
        AccountScreenTiming::setTestClock(nullptr);
    }

    void cleanupTestCase() { Folders::setInstance(nullptr); }

    void signInStartAndDownload()
    {
        m_api->backend.setWebViewUrl(QString::fromLatin1(builtin::kGeminiOrigin) + QStringLiteral("/app"));
        HomeScreen *home = signIn();
        QVERIFY(home);
        QCOMPARE(home->name(), QStringLiteral("Asha Rao"));
        QTRY_VERIFY(home->content()->isVisible());
        // Sign-in and the home page never needed the web engine's OpenGL context.
        QVERIFY(webGraphicsDeferred());
        QVERIFY(start(home));

        StudioSurface *surface = home->studioSurface();
        StudioController &studio = surface->controller();
        QVERIFY(studio.active());
        // On a wide window the side navigation stays narrow while the studio shows, and Create
        // is off there. (The headless screen is small; the window leaves its maximised size.)
        m_window->showNormal();
        m_window->resize(1440, 900);
        QTRY_COMPARE(home->window()->width(), 1440);
        QTRY_VERIFY(home->frame()->sideNav() && !home->frame()->sideNav()->extended());
        QVERIFY(!home->navigation()->createEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(studio.ready(), kTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(studio.mainOnGemini(), kTimeout);
        // The studio's web view had it made first.
        QVERIFY(!webGraphicsDeferred());
        // The page reports ready and the splash goes.
        QTRY_VERIFY_WITH_TIMEOUT(!studio.splashVisible(), kTimeout);
        QVERIFY(!studio.splashMessage().has_value());

        // A download that the page makes lands in the Downloads folder.
        const QString script =
            QStringLiteral("var a = document.createElement('a');"
                           "a.href = 'data:text/plain;base64,' + btoa('made by the page');"
                           "a.download = 'note.txt'; document.body.appendChild(a); a.click(); true");
        const auto clicked = captureResult(studio.mainController()->evaluateJavascript(script));
        QTRY_VERIFY_WITH_TIMEOUT(clicked->has_value(), kTimeout);
        QVERIFY((*clicked)->ok);
        QFile note(m_folders.downloadsDir + QStringLiteral("/note.txt"));
        QTRY_VERIFY_WITH_TIMEOUT(note.exists() && note.size() > 0, kTimeout);
        QVERIFY(note.open(QIODevice::ReadOnly));
        QCOMPARE(note.readAll(), QByteArray("made by the page"));

        // Home and Start again show the very same studio, still on its page.
        const int generation = studio.splashGeneration();
        QVERIFY(app()->pages()->requestBack());
        QCOMPARE(home->shownPage(), 0);
        QVERIFY(!studio.active());
        QTRY_VERIFY(home->frame()->sideNav()->extended());
        QCOMPARE(current<HomeScreen>(), home);
        QTest::mouseClick(home->content()->startButton(), Qt::LeftButton);
        QTRY_COMPARE(home->shownPage(), 1);
        QCOMPARE(home->studioSurface(), surface);
        QCOMPARE(&surface->controller(), &studio);
        QVERIFY(studio.active());
        QCOMPARE(studio.splashGeneration(), generation);
        QVERIFY(studio.mainOnGemini());
    }

    // The watchdog's road in the real program, its timers run 40 times faster: reload, then the
    // Google sign-in address (which leads back to the stuck page), then the message.
    void neverReadyPageShowsTheWatchdogMessage()
    {
        ScaledClock fast(40);
        AccountScreenTiming::setTestClock(&fast);
        m_api->backend.setWebViewUrl(QString::fromLatin1(builtin::kGeminiOrigin) + QStringLiteral("/stuck"));
        HomeScreen *home = signIn();
        QVERIFY(home);
        QVERIFY(start(home));
        StudioController &studio = home->studioSurface()->controller();
        QTRY_VERIFY2_WITH_TIMEOUT(studio.splashMessage().has_value(),
                                  qPrintable(QStringLiteral("stuck %1, splash %2, ready %3, watchdog %4")
                                                 .arg(studio.stuckCount())
                                                 .arg(studio.splashVisible())
                                                 .arg(studio.ready())
                                                 .arg(studio.watchdogRunning())),
                                  kTimeout);
        QCOMPARE(*studio.splashMessage(), StudioController::kCouldNotLoad);
        QVERIFY(studio.splashVisible());
        QCOMPARE(studio.stuckCount(), 3);
        QCOMPARE(m_server.requestsFor(QStringLiteral("/ServiceLogin")).size(), 1);
        // The message is on the splash view the user sees.
        auto *splash = home->studioSurface()->findChild<SplashView *>();
        QVERIFY(splash);
        QTRY_VERIFY(splash->isVisible());
        QCOMPARE(splash->message().value_or(QString()), StudioController::kCouldNotLoad);
    }
};

QTEST_MAIN(TestMainRoad)
#include "tst_main_road.moc"
