// The application's back action through the real program's window: the user signs in against
// the fake backend, opens the in-app browser with "Connect Google account" (Google's pages are
// served over HTTPS on 127.0.0.1 under the accounts host) and leaves it again by Escape, by
// Alt+Left, by the mouse's Back button or by the close control of its top bar; back first
// goes back in the browser's own pages. In the studio, the back keys stay the studio page's.
// Every input goes through the window as the desktop delivers it; the mouse's Back button also
// comes through a private X server, as xdotool presses it over the page.
#include "config/built_in_settings.h"
#include "platform/web/web_engine_layer.h"
#include "platform/web/web_engine_warm_up.h"
#include "platform/web/web_graphics.h"
#include "platform/web/web_view_controller.h"
#include "screens/home/home_content.h"
#include "screens/home/home_controller.h"
#include "screens/home/home_screen.h"
#include "screens/in_app_browser/in_app_webview_screen.h"
#include "screens/in_app_browser/in_app_webview_state.h"
#include "studio/app/studio_controller.h"
#include "studio/app/studio_shell.h"
#include "studio/surface/studio_surface.h"
#include "support/page_server.h"
#include "support/program_road.h"
#include "support/task_capture.h"
#include "support/x_server.h"

#include <QGuiApplication>
#include <QProcess>
#include <QTest>
#include <QToolButton>

using namespace tamsu;
using namespace tamsu::test;

namespace {

constexpr int kTimeout = ProgramRoad::kTimeout;

const QString kGeminiHost = QUrl(QString::fromLatin1(builtin::kGeminiOrigin)).host();
const QString kAccounts = QString::fromLatin1(builtin::kGoogleAccountsHost);

// A Google page with a link to the next page, which has the page's focus.
QByteArray linkPage(const QByteArray &title, const QByteArray &next)
{
    return "<!DOCTYPE html><html><head><title>" + title + "</title></head><body><a id='next' href='" + next +
           "'>next</a><script>document.getElementById('next').focus();</script></body></html>";
}

// A studio page that records the keys it is given, and is usable shortly after it loads.
const QByteArray kStudioPage = "<!DOCTYPE html><html><head><title>Studio</title></head><body>"
                               "<div role='navigation'>chats</div>"
                               "<script>window.keys = [];"
                               "window.addEventListener('keydown', function (e) {"
                               "  window.keys.push((e.altKey ? 'Alt+' : '') + e.key); });"
                               "setTimeout(function () {"
                               "  document.body.appendChild(document.createElement('textarea'));"
                               "}, 150);</script></body></html>";

enum class Back { escape, altLeft, mouseButton };

} // namespace

Q_DECLARE_METATYPE(Back)

class TestBackRoad : public QObject {
    Q_OBJECT
public:
    // As the host starts: the web engine's OpenGL context waits for the first web view. The copy
    // on X11 also warms the engine up while the home screen idles, as the host does, so that the
    // in-app browser's view adopts the spare page there.
    static void initMain()
    {
        deferWebGraphics();
        if (qgetenv("QT_QPA_PLATFORM") == "xcb")
            WebEngineWarmUp::setEnabled(true);
    }

private:
    ProgramRoad m_road;
    PageServer m_server;

    QWindow *window() const { return m_road.window()->windowHandle(); }

    // Presses the back action as the desktop delivers it: keys to the window's focus, the
    // mouse's button at a point of a widget.
    void pressBack(Back back, QWidget *under)
    {
        switch (back) {
        case Back::escape:
            QTest::keyClick(window(), Qt::Key_Escape);
            break;
        case Back::altLeft:
            QTest::keyClick(window(), Qt::Key_Left, Qt::AltModifier);
            break;
        case Back::mouseButton:
            QTest::mouseClick(window(), Qt::BackButton, {},
                              under->mapTo(under->window(), under->rect().center()));
            break;
        }
    }

    // A mouse button pressed and released through the X server with the pointer over the
    // widget's centre. Button 8 is the one that Qt's X11 platform reads as the Back button.
    static bool xClickOver(QWidget *widget, int button)
    {
        const QPoint at = widget->mapTo(widget->window(), widget->rect().center());
        QProcess xdotool;
        xdotool.start(QStringLiteral("xdotool"),
                      {QStringLiteral("mousemove"), QStringLiteral("--window"),
                       QString::number(widget->window()->winId()), QStringLiteral("--sync"),
                       QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
                       QString::number(button)});
        return xdotool.waitForFinished(30000) && xdotool.exitStatus() == QProcess::NormalExit &&
               xdotool.exitCode() == 0;
    }

    static WebViewController *pageOf(InAppWebViewScreen *screen)
    {
        return webEngineLayer().controllerOf(screen->webView());
    }

    // Signs in and opens the in-app browser with a click on "Connect Google account"; answers
    // it once its first page has loaded.
    InAppWebViewScreen *openGoogle(bool afterWarmUp = false)
    {
        m_road.api().backend.setGoogleLoginUrl(QStringLiteral("https://") + kAccounts +
                                               QStringLiteral("/first"));
        HomeScreen *home = m_road.signIn();
        if (!home ||
            !QTest::qWaitFor([&] { return home->controller().googleButtonAddress().endsWith(u"/first"); },
                             kTimeout))
            return nullptr;
        if (afterWarmUp && !QTest::qWaitFor([] { return WebEngineWarmUp::finished(); }, kTimeout))
            return nullptr;
        if (!ProgramRoad::click(home->content()->googleButton()))
            return nullptr;
        InAppWebViewScreen *screen = m_road.waitFor<InAppWebViewScreen>();
        if (!screen || !QTest::qWaitFor(
                           [&] {
                               return pageOf(screen) && !screen->state().isLoading() &&
                                      pageOf(screen)->url().path() == QLatin1String("/first");
                           },
                           kTimeout))
            return nullptr;
        return screen;
    }

    // The user clicks into the page, which gives it the keyboard, and presses Return on its
    // link (the page focuses it) until the browser is on the second page. Return is pressed
    // again only while no load runs: on a slow machine the second page may already have the
    // keys before its address is reported, and a further Return would follow its link back.
    bool followLink(InAppWebViewScreen *screen)
    {
        QWidget *view = screen->webView();
        QTest::mouseClick(window(), Qt::LeftButton, {}, view->mapTo(view->window(), QPoint(20, 20)));
        if (!QTest::qWaitFor([&] { return view->isAncestorOf(QApplication::focusWidget()); }, kTimeout))
            return false;
        return QTest::qWaitFor(
            [&] {
                if (pageOf(screen)->url().path() != QLatin1String("/second") && !screen->state().isLoading())
                    QTest::keyClick(window(), Qt::Key_Return);
                return QTest::qWaitFor(
                    [&] {
                        return pageOf(screen)->url().path() == QLatin1String("/second") &&
                               !screen->state().isLoading() && pageOf(screen)->canGoBack();
                    },
                    1000);
            },
            kTimeout);
    }

    bool pageSays(WebViewController *page, const QString &expression, const nlohmann::json &expected)
    {
        return QTest::qWaitFor(
            [&] {
                auto result = captureResult(page->evaluateJavascript(expression));
                return QTest::qWaitFor([&] { return result->has_value(); }, kTimeout) && (*result)->ok &&
                       (*result)->value == expected;
            },
            kTimeout);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_road.prepare());
        QVERIFY2(m_server.start(), "the page server needs the openssl tool");
        m_server.configureWebEngine({kGeminiHost, kAccounts});
        m_server.setPage(QStringLiteral("/first"), linkPage("First", "/second"));
        m_server.setPage(QStringLiteral("/second"), linkPage("Second", "/first"));
        m_server.setPage(QStringLiteral("/app"), kStudioPage);
    }

    void init() { m_road.begin(); }
    void cleanup() { m_road.end(); }

    // Back goes back in the browser's pages first, then leaves the browser for the home screen.
    void backLeavesTheBrowser_data()
    {
        QTest::addColumn<Back>("back");
        QTest::newRow("Escape") << Back::escape;
        QTest::newRow("Alt+Left") << Back::altLeft;
        QTest::newRow("mouse Back button") << Back::mouseButton;
    }
    void backLeavesTheBrowser()
    {
        QFETCH(Back, back);
        InAppWebViewScreen *screen = openGoogle();
        QVERIFY(screen);
        QVERIFY(followLink(screen));

        pressBack(back, screen->webView());
        QTRY_COMPARE_WITH_TIMEOUT(pageOf(screen)->url().path(), QStringLiteral("/first"), kTimeout);
        QVERIFY(m_road.current<InAppWebViewScreen>() == screen);
        QTRY_VERIFY_WITH_TIMEOUT(!screen->state().isLoading() && !pageOf(screen)->canGoBack(), kTimeout);

        const QPointer<InAppWebViewScreen> leaving(screen);
        pressBack(back, screen->webView());
        QVERIFY(m_road.waitFor<HomeScreen>());
        QTRY_VERIFY(!leaving);
        QCOMPARE(m_road.pages()->depth(), 1);
    }

    // The same with the mouse's Back button pressed through the X server over the page, where
    // the engine's own widget inside the view is what the press reaches. The offscreen run
    // hands this to a copy of the test on a private X server with openbox.
    void xBackButtonLeavesTheBrowser()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            const QString failure = runCurrentRowOnX11(XDrawing::openGl);
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            return;
        }
        InAppWebViewScreen *screen = openGoogle(true);
        QVERIFY(screen);
        QVERIFY2(xClickOver(screen->webView(), 1), "xdotool failed (is the xdotool package installed?)");
        QVERIFY(followLink(screen));

        QVERIFY(xClickOver(screen->webView(), 8));
        QTRY_COMPARE_WITH_TIMEOUT(pageOf(screen)->url().path(), QStringLiteral("/first"), kTimeout);
        QVERIFY(m_road.current<InAppWebViewScreen>() == screen);
        QTRY_VERIFY_WITH_TIMEOUT(!screen->state().isLoading() && !pageOf(screen)->canGoBack(), kTimeout);

        const QPointer<InAppWebViewScreen> leaving(screen);
        QVERIFY(xClickOver(screen->webView(), 8));
        QVERIFY(m_road.waitFor<HomeScreen>());
        QTRY_VERIFY(!leaving);
        QCOMPARE(m_road.pages()->depth(), 1);
    }

    // The top bar's close control leaves the browser at once, also from its second page.
    void closeControlLeavesTheBrowser()
    {
        InAppWebViewScreen *screen = openGoogle();
        QVERIFY(screen);
        QVERIFY(followLink(screen));
        QToolButton *close = screen->closeButton();
        QVERIFY(close);
        QCOMPARE(close->accessibleName(), QStringLiteral("Close"));
        QCOMPARE(close->toolTip(), QStringLiteral("Close"));
        QVERIFY(close->y() + close->height() <= screen->webView()->mapTo(screen, QPoint(0, 0)).y());
        QVERIFY(ProgramRoad::click(close));
        QVERIFY(m_road.waitFor<HomeScreen>());
        QCOMPARE(m_road.pages()->depth(), 1);
    }

    // In the studio the back keys are the studio page's: the page gets them and the studio
    // stays. The mouse's Back button is no key of the page: it returns to the home content.
    void studioKeepsItsKeys_data()
    {
        QTest::addColumn<Back>("back");
        QTest::addColumn<QString>("recorded");
        QTest::newRow("Escape") << Back::escape << QStringLiteral("Escape");
        QTest::newRow("Alt+Left") << Back::altLeft << QStringLiteral("Alt+ArrowLeft");
    }
    void studioKeepsItsKeys()
    {
        QFETCH(Back, back);
        QFETCH(QString, recorded);
        m_road.api().backend.setWebViewUrl(QString::fromLatin1(builtin::kGeminiOrigin) +
                                           QStringLiteral("/app"));
        HomeScreen *home = m_road.signIn();
        QVERIFY(home);
        QTRY_VERIFY_WITH_TIMEOUT(home->controller().studioUrlFetched(), kTimeout);
        QVERIFY(ProgramRoad::click(home->content()->startButton()));
        QTRY_VERIFY_WITH_TIMEOUT(home->studioSurface() && home->shownPage() == 1, kTimeout);
        StudioController &studio = home->studioSurface()->controller();
        QTRY_VERIFY_WITH_TIMEOUT(studio.ready() && !studio.splashVisible(), kTimeout);
        WebViewController *page = studio.mainController();

        // The user clicks into the studio page, which takes the keyboard.
        QWidget *studioView = home->studioSurface();
        QTest::mouseClick(window(), Qt::LeftButton, {},
                          studioView->mapTo(studioView->window(), QPoint(400, 300)));
        QTRY_VERIFY_WITH_TIMEOUT(
            QApplication::focusWidget() && studioView->isAncestorOf(QApplication::focusWidget()), kTimeout);
        pressBack(back, studioView);
        QVERIFY(pageSays(page, QStringLiteral("window.keys.indexOf('%1') >= 0").arg(recorded), true));
        // A later key has made its way through the page too, so the first one's return from
        // the page (which brings a key the page did not stop back to the application) is done.
        QTest::keyClick(window(), Qt::Key_X);
        QVERIFY(pageSays(page, QStringLiteral("window.keys.indexOf('x') >= 0"), true));
        QCOMPARE(home->shownPage(), 1);
        QVERIFY(studio.active());
        QCOMPARE(m_road.current<HomeScreen>(), home);

        // The mouse's Back button over the studio goes back to the home content.
        pressBack(Back::mouseButton, studioView);
        QTRY_COMPARE(home->shownPage(), 0);
        QVERIFY(!studio.active());
    }
};

QTEST_MAIN(TestBackRoad)
#include "tst_back_road.moc"
