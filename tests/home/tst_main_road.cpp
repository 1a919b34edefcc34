// The user's main road through the real program's window and the application's entry: launch,
// sign in by key events against the fake backend, the home screen, Start, and the studio page
// served over HTTPS on 127.0.0.1 under the Gemini host until it reports ready; then a download
// that the page makes lands in a temporary Downloads folder. A studio page that never gets ready
// shows the watchdog's messages. The web engine is loaded neither at the first screen nor during
// sign-in; it gets ready while the home screen is idle, before Start.
#include "config/built_in_settings.h"
#include "platform/web/web_engine_warm_up.h"
#include "platform/web/web_graphics.h"
#include "screens/home/home_content.h"
#include "screens/home/home_controller.h"
#include "screens/home/home_screen.h"
#include "screens/sign_in/account_screen_timing.h"
#include "studio/app/studio_controller.h"
#include "studio/app/studio_shell.h"
#include "studio/splash/splash_view.h"
#include "studio/surface/studio_surface.h"
#include "support/loaded_libraries.h"
#include "support/page_server.h"
#include "support/program_road.h"
#include "support/scaled_clock.h"
#include "support/task_capture.h"
#include "widgets/app_bottom_nav.h"
#include "widgets/app_nav_frame.h"

#include <QTest>

using namespace tamsu;
using namespace tamsu::test;

namespace {

constexpr int kTimeout = ProgramRoad::kTimeout;

const QString kGeminiHost = QUrl(QString::fromLatin1(builtin::kGeminiOrigin)).host();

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
    // As the host starts: the web engine's OpenGL context waits, and the engine gets ready once
    // the home screen is idle.
    static void initMain()
    {
        deferWebGraphics();
        WebEngineWarmUp::setEnabled(true);
    }

private:
    ProgramRoad m_road;
    PageServer m_server;

    HomeScreen *signIn() { return m_road.signIn(); }
    TamsuStudioApp *app() const { return m_road.app(); }
    template <typename Page> Page *current() const { return m_road.current<Page>(); }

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
        QVERIFY(m_road.prepare());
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

    void init() { m_road.begin(); }

    void cleanup()
    {
        m_road.end();
        AccountScreenTiming::setTestClock(nullptr);
    }

    void signInStartAndDownload()
    {
        m_road.api().backend.setWebViewUrl(QString::fromLatin1(builtin::kGeminiOrigin) +
                                           QStringLiteral("/app"));
        HomeScreen *home = signIn();
        QVERIFY(home);
        QCOMPARE(home->name(), QStringLiteral("Asha Rao"));
        QTRY_VERIFY(home->content()->isVisible());
        // Sign-in and the home page's arrival never needed the web engine's OpenGL context, nor
        // the web engine itself.
        QVERIFY(webGraphicsDeferred());
        QVERIFY2(loadedLibraries().filter(webEngineLibraries()).isEmpty(),
                 qPrintable(loadedLibraries().join(u'\n')));
        // Then, before anyone presses Start, the home screen has the engine made ready.
        QTRY_VERIFY_WITH_TIMEOUT(WebEngineWarmUp::finished(), kTimeout);
        QVERIFY(!webGraphicsDeferred());
        QVERIFY(!loadedLibraries().filter(QStringLiteral("libQt6WebEngineCore.so")).isEmpty());
        QVERIFY(start(home));

        StudioSurface *surface = home->studioSurface();
        StudioController &studio = surface->controller();
        QVERIFY(studio.active());
        // On a wide window the side navigation stays narrow while the studio shows, and Create
        // is off there. (The headless screen is small; the window leaves its maximised size.)
        m_road.window()->showNormal();
        m_road.window()->resize(1440, 900);
        QTRY_COMPARE(home->window()->width(), 1440);
        QTRY_VERIFY(home->frame()->sideNav() && !home->frame()->sideNav()->extended());
        QVERIFY(!home->navigation()->createEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(studio.ready(), kTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(studio.mainOnGemini(), kTimeout);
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
        QFile note(m_road.downloads() + QStringLiteral("/note.txt"));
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
        m_road.api().backend.setWebViewUrl(QString::fromLatin1(builtin::kGeminiOrigin) +
                                           QStringLiteral("/stuck"));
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
