// The splash's canvas, a window of its own over the splash's place, on a real X server with a
// window manager: it leaves the desktop when the program's window is minimised and returns when
// it is restored, and another program's window stays above it.

#include "studio/splash/splash_view.h"
#include "support/x_server.h"
#include "ui/page_stack.h"

#include <QApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWindow>
#include <QtTest>

#include <cstdio>

using namespace tamsu;

namespace {

QString x11(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(10000);
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

// "IsViewable", "IsUnMapped" or "IsUnviewable", as the X server knows the window.
QString mapState(WId window)
{
    const QString info = x11(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window)});
    const qsizetype at = info.indexOf(QStringLiteral("Map State: "));
    return at < 0 ? QString() : info.mid(at + 11).section(u'\n', 0, 0).trimmed();
}

// The window manager's windows from bottom to top.
QList<WId> stacking()
{
    const QString list =
        x11(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
    QList<WId> windows;
    for (const QString &id : list.section(u'#', 1).split(u',', Qt::SkipEmptyParts))
        windows.append(id.trimmed().toULongLong(nullptr, 16));
    return windows;
}

} // namespace

class TestSplashCanvasX11 : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void canvasGoesAndComesWithTheProgramsWindow()
    {
        PageStack stack;
        auto *splash = new SplashView;
        stack.push(splash);
        stack.resize(400, 300);
        stack.show();
        QVERIFY(QTest::qWaitForWindowExposed(&stack));
        // What a web view's texture does to its window.
        stack.windowHandle()->setSurfaceType(QSurface::OpenGLSurface);
        QTRY_VERIFY(splash->canvas() && splash->canvas()->isVisible());
        const WId canvas = splash->canvas()->winId();
        QTRY_COMPARE(mapState(canvas), QStringLiteral("IsViewable"));

        // Another program's window opened over the splash is stacked above the canvas.
        QProcess other;
        const QPoint at = splash->mapToGlobal(QPoint(40, 40));
        other.start(QStringLiteral("xmessage"),
                    {QStringLiteral("-geometry"), QStringLiteral("200x100+%1+%2").arg(at.x()).arg(at.y()),
                     QStringLiteral("Another program")});
        QVERIFY2(other.waitForStarted(), "xmessage did not start (is the x11-utils package installed?)");
        QTRY_COMPARE_WITH_TIMEOUT(stacking().size(), 3, 20000);
        const QList<WId> order = stacking();
        QVERIFY(order.indexOf(canvas) > order.indexOf(stack.winId()));
        QCOMPARE(order.indexOf(canvas), 1);
        other.kill();
        other.waitForFinished();

        stack.showMinimized();
        QTRY_COMPARE(mapState(stack.winId()), QStringLiteral("IsUnMapped"));
        // The window manager may take the canvas down with its owner; it must stay down while
        // the splash goes on drawing frames.
        QSignalSpy frames(&splash->elapsed(), &ElapsedNotifier::changed);
        QTRY_VERIFY(frames.count() >= 30);
        QVERIFY(splash->canvas()->isHidden());
        QVERIFY(mapState(canvas) != QStringLiteral("IsViewable"));

        stack.showNormal();
        QTRY_COMPARE(mapState(stack.winId()), QStringLiteral("IsViewable"));
        QTRY_COMPARE(mapState(canvas), QStringLiteral("IsViewable"));
        QTRY_COMPARE(splash->canvas()->geometry(), QRect(splash->mapToGlobal(QPoint()), splash->size()));
    }
};

// The test's own windows go to a private X server with openbox, the desktop's window manager.
int main(int argc, char *argv[])
{
    tamsu::test::XServer server;
    if (!server.start()) {
        std::fputs("Xvfb did not start (is the xvfb package installed?)\n", stderr);
        return 1;
    }
    QTemporaryDir home;
    const QProcessEnvironment env = server.environment(home);
    QProcess windowManager;
    windowManager.setProcessEnvironment(env);
    windowManager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    if (!windowManager.waitForStarted()) {
        std::fputs("openbox did not start (is the openbox package installed?)\n", stderr);
        return 1;
    }
    qputenv("DISPLAY", env.value(QStringLiteral("DISPLAY")).toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    const bool managed = QTest::qWaitFor(
        [] {
            return x11(QStringLiteral("xprop"),
                       {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                .contains(QStringLiteral("window id"));
        },
        60000);
    if (!managed) {
        std::fputs("openbox did not take the screen\n", stderr);
        return 1;
    }
    int result = 0;
    {
        QApplication app(argc, argv);
        TestSplashCanvasX11 test;
        result = QTest::qExec(&test, argc, argv);
    }
    windowManager.terminate();
    windowManager.waitForFinished(5000);
    return result;
}

#include "tst_splash_canvas_x11.moc"
