// Home screen benchmark.
//
//   home_bench [runs]
//
// 1. First paint: the time from building a screen to its first painted frame in a 1440 x 900
//    window, for the home screen (signed in against the fake backend) and for the sign-in
//    screen, alternating; medians compared (target: home within 1.2 x the sign-in screen).
// 2. Start to studio page ready: from a click on Start (address fetched, session valid) to the
//    studio page reporting ready, on a local page served over HTTPS under the Gemini host,
//    against a bare QWebEngineView loading the same page in the same run; medians compared
//    (target: within 1.2 x). The studio hides its splash a fixed 500 ms after the page reports
//    ready; that pause is taken off its figure.
// Run it headless: QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1 in a D-Bus session.
#include "bench_common/screen_bench.h"
#include "config/built_in_settings.h"
#include "platform/web/web_engine_profile.h"
#include "platform/web/web_profile.h"
#include "screens/home/home_content.h"
#include "screens/home/home_controller.h"
#include "screens/home/home_screen.h"
#include "screens/sign_in/sign_in_screen.h"
#include "studio/app/studio_controller.h"
#include "studio/app/studio_shell.h"
#include "studio/surface/studio_surface.h"
#include "support/fake_cookie_source.h"
#include "support/page_server.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineView>

#include <cstdio>

using namespace tamsu;
using namespace tamsu::test;

namespace {

// Milliseconds from building the page to its first painted frame.
template <typename Make> double firstPaint(Make make)
{
    bench::StackWindow shown;
    QTest::qWait(50);
    QElapsedTimer timer;
    bench::PaintWatch probe(timer);
    probe.wanted = [](QObject *) { return true; };
    timer.start();
    QWidget *page = make();
    page->installEventFilter(&probe);
    shown.stack->push(page);
    while (!probe.paintedAt)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double ms = timer.nsecsElapsed() / 1e6;
    return ms;
}

const QByteArray kPage = "<!DOCTYPE html><html><head><title>Studio</title></head><body>"
                         "<div role='navigation'>chats</div><textarea></textarea></body></html>";

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(3, atoi(argv[1])) : 11;
    QTemporaryDir temp;
    qputenv("TAMSU_DATA_DIR", temp.filePath(QStringLiteral("data")).toUtf8());
    WebProfile::setStoragePath(temp.filePath(QStringLiteral("profile")));
    PageServer server;
    if (!server.start()) {
        std::fprintf(stderr, "the page server needs the openssl tool\n");
        return 1;
    }
    const QString gemini = QString::fromLatin1(builtin::kGeminiOrigin);
    server.configureWebEngine({QUrl(gemini).host()});
    server.setPage(QStringLiteral("/app"), kPage);
    const QUrl address(gemini + QStringLiteral("/app"));

    bench::SignedInSession session;
    session.api.backend.setWebViewUrl(address.toString());
    FakeCookieSource cookies;

    // ---- first paint ----
    std::vector<double> home;
    std::vector<double> signIn;
    for (int i = 0; i <= runs; ++i) {
        const double h = firstPaint([&] { return new HomeScreen(QStringLiteral("Asha Rao"), {}, &cookies); });
        const double s = firstPaint([] { return new SignInScreen(false); });
        if (i > 0) { // the first pair warms up fonts and icons
            home.push_back(h);
            signIn.push_back(s);
        }
    }
    const double homeMs = bench::median(home);
    const double signInMs = bench::median(signIn);
    std::printf("first paint (median of %d): home %.1f ms, sign-in %.1f ms, ratio %.2f (target <= 1.20)\n",
                runs, homeMs, signInMs, homeMs / signInMs);

    // ---- Start to studio page ready ----
    std::vector<double> studio;
    std::vector<double> bare;
    for (int i = 0; i <= runs; ++i) {
        {
            QWebEngineView view(WebEngineProfile::profile());
            view.resize(1440, 900);
            view.show();
            QElapsedTimer timer;
            timer.start();
            bool done = false;
            QObject::connect(&view, &QWebEngineView::loadFinished, &view, [&](bool) { done = true; });
            view.load(address);
            while (!done)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (i > 0)
                bare.push_back(timer.nsecsElapsed() / 1e6);
        }
        {
            bench::StackWindow shown;
            auto *screen = new HomeScreen(QStringLiteral("Asha Rao"), {}, &cookies);
            shown.stack->push(screen);
            if (!QTest::qWaitFor([&] { return screen->controller().studioUrlFetched(); }, 10000)) {
                std::fprintf(stderr, "the studio address never arrived\n");
                return 1;
            }
            QTest::qWait(100);
            QElapsedTimer timer;
            timer.start();
            QTest::mouseClick(screen->content()->startButton(), Qt::LeftButton);
            const bool ready = QTest::qWaitFor(
                [&] {
                    return screen->studioSurface() && screen->studioSurface()->controller().ready() &&
                           !screen->studioSurface()->controller().splashVisible();
                },
                60000);
            if (!ready) {
                std::fprintf(stderr, "the studio page never reported ready\n");
                return 1;
            }
            const double ms = timer.nsecsElapsed() / 1e6 - double(StudioController::kReadyDelay.count());
            if (i > 0)
                studio.push_back(ms);
            delete shown.stack;
        }
    }
    const double studioMs = bench::median(studio);
    const double bareMs = bench::median(bare);
    std::printf("Start to page ready (median of %d): studio %.1f ms, bare web view %.1f ms, ratio %.2f "
                "(target <= 1.20)\n",
                runs, studioMs, bareMs, studioMs / bareMs);
    return 0;
}
