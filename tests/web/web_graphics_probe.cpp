// Helper of tst_web_graphics: starts either as the host does (--defer: the web engine's shared
// OpenGL context waits for the first web view) or as Qt does by itself, then opens one web view
// on the application's shared profile and shows a page of one colour. Reports on stdout, one
// "key value" per line: whether the shared context existed once the application object did,
// whether it exists once the profile is built, and the colour drawn in the middle of the view.

#include "platform/web/web_graphics.h"
#include "platform/web/web_profile.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QOpenGLContext>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <cstdio>
#include <cstring>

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
    if (argc > 1 && std::strcmp(argv[1], "--defer") == 0)
        tamsu::deferWebGraphics();
    QApplication app(argc, argv);
    report("at-start", contextState());
    report("share-attribute", QString::number(QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts)));

    QTemporaryDir storage;
    tamsu::WebProfile::setStoragePath(storage.path());
    QWebEngineView view;
    view.setPage(new QWebEnginePage(tamsu::WebProfile::profile(), &view));
    report("with-profile", contextState());

    view.resize(320, 240);
    view.show();
    bool loaded = false;
    QObject::connect(view.page(), &QWebEnginePage::loadFinished, &view, [&](bool ok) { loaded = ok; });
    view.setHtml(QStringLiteral("<html><body style='margin:0;background:#3060c0'></body></html>"));
    QString colour;
    // The page's colour reaches the view some frames after the load; the colour last seen is
    // reported either way.
    const bool drawn = QTest::qWaitFor(
        [&] {
            if (!loaded)
                return false;
            colour = view.grab().toImage().pixelColor(160, 120).name();
            return colour == QLatin1String("#3060c0");
        },
        60000);
    report("colour", colour);
    return drawn ? 0 : 1;
}
