// Helper of tst_web_graphics: starts either as the host does (--defer: the web engine's shared
// OpenGL context waits for the first web view; --defer-to-worker: and is then made on a worker
// thread, as the warm-up makes it) or as Qt does by itself, then opens one web view
// on the application's shared profile through the web engine layer and shows a page of one
// colour. Built twice: as the program is, loading the web engine with that first web view, and
// linked with the web engine module, which loads the engine at start. Reports on stdout, one
// "key value" per line: whether the shared context existed once the application object did,
// whether it exists once the web view is built, and the colour drawn in the middle of the view.

#include "platform/web/web_engine_layer.h"
#include "platform/web/web_graphics.h"
#include "platform/web/web_profile.h"

#include <QApplication>
#include <QOpenGLContext>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

namespace {

void report(const char *key, const QString &value)
{
    std::printf("%s %s\n", key, qPrintable(value));
    std::fflush(stdout);
}

QString contextState()
{
    const QOpenGLContext *context = QOpenGLContext::globalShareContext();
    return !context             ? QStringLiteral("none")
           : context->isValid() ? QStringLiteral("made")
                                : QStringLiteral("empty");
}

} // namespace

int main(int argc, char *argv[])
{
    const bool toWorker = argc > 1 && std::strcmp(argv[1], "--defer-to-worker") == 0;
    if (toWorker || (argc > 1 && std::strcmp(argv[1], "--defer") == 0))
        tamsu::deferWebGraphics();
    QApplication app(argc, argv);
    report("at-start", contextState());
    if (toWorker) {
        tamsu::placeWebGraphics();
        std::thread(&tamsu::makeWebGraphics).join();
        report("made-on-worker", contextState());
    }

    QTemporaryDir storage;
    tamsu::WebProfile::setStoragePath(storage.path());
    tamsu::WebViewOptions options;
    // A data address: "#" would start its fragment, so the colour is written as rgb().
    options.initialUrl = QUrl(QStringLiteral(
        "data:text/html,<html><body style='margin:0;background:rgb(48,96,192)'></body></html>"));
    bool loaded = false;
    tamsu::WebViewCallbacks callbacks;
    callbacks.onLoadStop = [&loaded](const QUrl &) { loaded = true; };
    const std::unique_ptr<QWidget> view(
        tamsu::webEngineLayer().createWebView(std::move(options), std::move(callbacks), nullptr));
    report("with-profile", contextState());
    report("share-attribute", QString::number(QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts)));

    view->resize(320, 240);
    view->show();
    QString colour;
    // The page's colour reaches the view some frames after the load; the colour last seen is
    // reported either way.
    const bool drawn = QTest::qWaitFor(
        [&] {
            if (!loaded)
                return false;
            colour = view->grab().toImage().pixelColor(160, 120).name();
            return colour == QLatin1String("#3060c0");
        },
        60000);
    report("colour", colour);
    return drawn ? 0 : 1;
}
