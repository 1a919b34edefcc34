// The studio's splash in the real program on a private Xvfb server with openbox, while the studio
// page loads (here it never gets ready, so the splash stays). Start is clicked with X input, and
// the window manager is asked as a taskbar, a pager and a title bar ask it (xdotool, wmctrl): the
// program has one window, which minimises and comes back, shades, moves, resizes and changes
// desktop with the splash inside it; nothing of it stays on screen when the window leaves, and
// another program's window over the splash stays above it.
#include "config/built_in_settings.h"
#include "platform/web/web_engine_warm_up.h"
#include "platform/web/web_graphics.h"
#include "screens/home/home_content.h"
#include "screens/home/home_controller.h"
#include "screens/home/home_screen.h"
#include "studio/app/studio_controller.h"
#include "studio/app/studio_shell.h"
#include "studio/surface/studio_surface.h"
#include "support/page_server.h"
#include "support/program_road.h"
#include "support/x_server.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>

#include <cstdio>
#include <unistd.h>

using namespace tamsu;
using namespace tamsu::test;

namespace {

constexpr int kTimeout = ProgramRoad::kTimeout;
// Longer than one cycle of the wordmark's animation, so that every part of it has been drawn.
constexpr int kCycleMs = 3500;

// A studio page that never shows an input area, so it never reports ready.
const QByteArray kStuckPage = "<!DOCTYPE html><html><head><title>Stuck</title></head>"
                              "<body style='background:#ff00ff'><p>still loading</p></body></html>";

QString x11(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(30000);
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

QString hex(WId window)
{
    return QStringLiteral("0x") + QString::number(window, 16);
}

// "IsViewable", "IsUnMapped" or "IsUnviewable", as the X server knows the window.
QString mapState(WId window)
{
    const QString info = x11(QStringLiteral("xwininfo"), {QStringLiteral("-id"), hex(window)});
    const qsizetype at = info.indexOf(QStringLiteral("Map State: "));
    return at < 0 ? QString() : info.mid(at + 11).section(u'\n', 0, 0).trimmed();
}

QList<WId> rootList(const char *property)
{
    const QString list =
        x11(QStringLiteral("xprop"), {QStringLiteral("-root"), QString::fromLatin1(property)});
    QList<WId> windows;
    for (const QString &id : list.section(u'#', 1).split(u',', Qt::SkipEmptyParts))
        windows.append(id.trimmed().toULongLong(nullptr, 16));
    return windows;
}

WId parentOf(WId window)
{
    const QString tree =
        x11(QStringLiteral("xwininfo"), {QStringLiteral("-children"), QStringLiteral("-id"), hex(window)});
    const qsizetype at = tree.indexOf(QStringLiteral("Parent window id: "));
    return at < 0 ? 0 : tree.mid(at + 18).section(u' ', 0, 0).toULongLong(nullptr, 16);
}

// The program's windows that the X server shows and that are neither its main window nor inside
// it: a window of their own, which the window manager would have to keep with the main one.
QList<WId> strayWindows(WId main)
{
    QList<WId> stray;
    const QStringList shown =
        x11(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                        QStringLiteral("--pid"), QString::number(getpid())})
            .split(u'\n', Qt::SkipEmptyParts);
    for (const QString &id : shown) {
        WId window = id.trimmed().toULongLong();
        const WId start = window;
        while (window != 0 && window != main)
            window = parentOf(window);
        if (window != main)
            stray.append(start);
    }
    return stray;
}

// Where the X server has the window's own child windows, relative to it.
QList<QRect> childWindows(WId window)
{
    static const QRegularExpression geometry(QStringLiteral(R"(\s(\d+)x(\d+)\+(-?\d+)\+(-?\d+)\s)"));
    QList<QRect> children;
    const QString tree =
        x11(QStringLiteral("xwininfo"), {QStringLiteral("-children"), QStringLiteral("-id"), hex(window)});
    for (const QString &line : tree.section(QStringLiteral("child"), 1).split(u'\n').mid(1)) {
        const QRegularExpressionMatch match = geometry.match(line);
        if (match.hasMatch())
            children.append(QRect(match.captured(3).toInt(), match.captured(4).toInt(),
                                  match.captured(1).toInt(), match.captured(2).toInt()));
    }
    return children;
}

// The screen as the X server shows it, in the rectangle given in screen pixels.
QImage screenAt(const QRect &area)
{
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
        .toImage();
}

// The splash's yellow dot is somewhere in the picture.
bool showsTheDot(const QImage &picture)
{
    for (int y = 0; y < picture.height(); y += 2) {
        for (int x = 0; x < picture.width(); x += 2) {
            const QColor pixel = picture.pixelColor(x, y);
            if (pixel.red() > 200 && pixel.green() > 170 && pixel.blue() < 140)
                return true;
        }
    }
    return false;
}

} // namespace

class TestSplashWindowRoad : public QObject {
    Q_OBJECT
public:
    static void initMain()
    {
        deferWebGraphics();
        WebEngineWarmUp::setEnabled(true);
    }

private:
    ProgramRoad m_road;
    PageServer m_server;
    HomeScreen *m_home = nullptr;

    QWidget *window() const { return m_road.window(); }
    WId main() const { return window()->winId(); }
    QWidget *splash() const
    {
        StudioSurface *surface = m_home ? m_home->studioSurface() : nullptr;
        auto *shell = surface ? surface->findChild<StudioShell *>() : nullptr;
        return shell ? shell->layer(QStringLiteral("splash")) : nullptr;
    }
    // Where the splash's wordmark moves, in screen pixels: the middle of the splash.
    QRect wordmarkArea() const
    {
        QWidget *cover = splash();
        const QRect whole(cover->mapToGlobal(QPoint()), cover->size());
        return QRect(whole.center() - QPoint(200, 140), QSize(400, 200)).intersected(whole);
    }

    // The splash is drawn on screen: its dot shows within one cycle of the animation.
    bool splashOnScreen() const
    {
        return QTest::qWaitFor([&] { return splash() && showsTheDot(screenAt(wordmarkArea())); }, kTimeout);
    }
    // Nothing of the splash shows at its place for a whole cycle of the animation.
    bool splashOffScreen(const QRect &area) const
    {
        for (QElapsedTimer clock; !clock.isValid() || clock.elapsed() < kCycleMs; QTest::qWait(50)) {
            if (!clock.isValid())
                clock.start();
            if (showsTheDot(screenAt(area)))
                return false;
        }
        return true;
    }

    bool windowManager(const QString &tool, const QStringList &arguments)
    {
        QProcess process;
        process.start(tool, arguments);
        return process.waitForFinished(30000) && process.exitCode() == 0;
    }
    bool wmctrl(const QStringList &arguments)
    {
        return windowManager(QStringLiteral("wmctrl"),
                             QStringList{QStringLiteral("-i"), QStringLiteral("-r"), hex(main())} +
                                 arguments);
    }
    bool xdotool(const QStringList &arguments) { return windowManager(QStringLiteral("xdotool"), arguments); }

    QString windowState() const
    {
        return x11(QStringLiteral("xprop"),
                   {QStringLiteral("-id"), hex(main()), QStringLiteral("_NET_WM_STATE")});
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_road.prepare());
        QVERIFY2(m_server.start(), "the page server needs the openssl tool");
        m_server.configureWebEngine({QUrl(QString::fromLatin1(builtin::kGeminiOrigin)).host()});
        m_server.setPage(QStringLiteral("/app"), kStuckPage);
        m_road.begin();
        m_road.api().backend.setWebViewUrl(QString::fromLatin1(builtin::kGeminiOrigin) +
                                           QStringLiteral("/app"));
        m_home = m_road.signIn();
        QVERIFY(m_home);
        QTRY_VERIFY_WITH_TIMEOUT(m_home->controller().studioUrlFetched(), kTimeout);
        QAbstractButton *start = m_home->content()->startButton();
        QVERIFY(ProgramRoad::reachable(start));
        const QPoint at = start->mapToGlobal(start->rect().center());
        QVERIFY(xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()),
                         QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")}));
        QTRY_VERIFY_WITH_TIMEOUT(m_home->studioSurface() && m_home->shownPage() == 1 && splash(), kTimeout);
        QVERIFY(m_home->studioSurface()->controller().splashVisible());
        QVERIFY(splashOnScreen());
    }

    void init()
    {
        QVERIFY(splash());
        QVERIFY(m_home->studioSurface()->controller().splashVisible());
        QTRY_COMPARE_WITH_TIMEOUT(mapState(main()), QStringLiteral("IsViewable"), kTimeout);
    }

    void cleanupTestCase() { m_road.end(); }

    // A taskbar and a pager list the windows the window manager manages: the program has one.
    void oneWindowForTheTaskbar()
    {
        QVERIFY(splashOnScreen());
        QCOMPARE(rootList("_NET_CLIENT_LIST"), QList<WId>{main()});
        QCOMPARE(strayWindows(main()), QList<WId>());
    }

    // A taskbar button minimises the window, and brings it back; it stays back, with the splash.
    void minimisedAndRestored()
    {
        QVERIFY(splashOnScreen());
        const QRect place = wordmarkArea();
        QVERIFY(xdotool({QStringLiteral("windowminimize"), hex(main())}));
        QTRY_COMPARE_WITH_TIMEOUT(mapState(main()), QStringLiteral("IsUnMapped"), kTimeout);
        QVERIFY(splashOffScreen(place));
        QCOMPARE(strayWindows(main()), QList<WId>());

        QVERIFY(xdotool({QStringLiteral("windowactivate"), hex(main())}));
        QTRY_COMPARE_WITH_TIMEOUT(mapState(main()), QStringLiteral("IsViewable"), kTimeout);
        QVERIFY(splashOnScreen());
        // Still there a while later: nothing minimises it again.
        QTest::qWait(1000);
        QCOMPARE(mapState(main()), QStringLiteral("IsViewable"));
        QVERIFY2(!windowState().contains(QStringLiteral("_NET_WM_STATE_HIDDEN")), qPrintable(windowState()));
        QVERIFY(splashOnScreen());
    }

    // The title bar's wheel rolls the window up to its title bar: the splash goes with it.
    void shadedAndUnshaded()
    {
        QVERIFY(splashOnScreen());
        const QRect place = wordmarkArea();
        QVERIFY(wmctrl({QStringLiteral("-b"), QStringLiteral("add,shaded")}));
        QTRY_VERIFY_WITH_TIMEOUT(windowState().contains(QStringLiteral("_NET_WM_STATE_SHADED")), kTimeout);
        QVERIFY(splashOffScreen(place));
        QCOMPARE(strayWindows(main()), QList<WId>());

        QVERIFY(wmctrl({QStringLiteral("-b"), QStringLiteral("remove,shaded")}));
        QTRY_VERIFY_WITH_TIMEOUT(!windowState().contains(QStringLiteral("_NET_WM_STATE_SHADED")), kTimeout);
        QVERIFY(splashOnScreen());
    }

    // Moved and resized by the window manager, the window takes the splash along: it is drawn
    // in the window's new place, and nothing of it is a window that would have to follow.
    void movedAndResized()
    {
        QVERIFY(wmctrl({QStringLiteral("-b"), QStringLiteral("remove,maximized_vert,maximized_horz")}));
        QVERIFY(xdotool(
            {QStringLiteral("windowsize"), hex(main()), QStringLiteral("1200"), QStringLiteral("800")}));
        QTRY_COMPARE_WITH_TIMEOUT(window()->size(), QSize(1200, 800), kTimeout);
        for (const QPoint &to : {QPoint(40, 30), QPoint(300, 150)}) {
            const QRect before = wordmarkArea();
            QVERIFY(xdotool({QStringLiteral("windowmove"), hex(main()), QString::number(to.x()),
                             QString::number(to.y())}));
            QTRY_VERIFY_WITH_TIMEOUT(wordmarkArea() != before, kTimeout);
            QVERIFY(splashOnScreen());
            QCOMPARE(strayWindows(main()), QList<WId>());
        }
        QVERIFY(xdotool(
            {QStringLiteral("windowsize"), hex(main()), QStringLiteral("1000"), QStringLiteral("700")}));
        QTRY_COMPARE_WITH_TIMEOUT(window()->size(), QSize(1000, 700), kTimeout);
        QVERIFY(splashOnScreen());
        // The splash's black fills the window's new size to its corners, and each window that
        // the X server shows inside the program's window lies within it.
        QWidget *cover = splash();
        const QRect whole(cover->mapToGlobal(QPoint()), cover->size());
        QTRY_VERIFY_WITH_TIMEOUT(
            screenAt(QRect(whole.bottomRight() - QPoint(3, 3), QSize(1, 1))).pixelColor(0, 0) == Qt::black,
            kTimeout);
        QCOMPARE(strayWindows(main()), QList<WId>());
        const QRect place(cover->mapTo(window(), QPoint()), cover->size());
        QTRY_VERIFY_WITH_TIMEOUT(childWindows(main()).contains(place), kTimeout);
        for (const QRect &child : childWindows(main()))
            QVERIFY(window()->rect().contains(child));
    }

    // A pager sends the window to another desktop: nothing of the program stays on this one.
    void sentToAnotherDesktop()
    {
        QVERIFY(splashOnScreen());
        const QRect place = wordmarkArea();
        QVERIFY(wmctrl({QStringLiteral("-t"), QStringLiteral("1")}));
        QTRY_VERIFY_WITH_TIMEOUT(mapState(main()) != QStringLiteral("IsViewable"), kTimeout);
        QVERIFY(splashOffScreen(place));
        QCOMPARE(strayWindows(main()), QList<WId>());
        QVERIFY(wmctrl({QStringLiteral("-t"), QStringLiteral("0")}));
        QTRY_COMPARE_WITH_TIMEOUT(mapState(main()), QStringLiteral("IsViewable"), kTimeout);
        QVERIFY(splashOnScreen());
    }

    // Another program's window opened over the splash stays above it while it animates.
    void anotherProgramStaysAbove()
    {
        QVERIFY(splashOnScreen());
        const QRect place = wordmarkArea();
        QProcess other;
        other.start(QStringLiteral("xmessage"), {QStringLiteral("-geometry"),
                                                 QStringLiteral("%1x%2+%3+%4")
                                                     .arg(place.width())
                                                     .arg(place.height())
                                                     .arg(place.x())
                                                     .arg(place.y()),
                                                 QStringLiteral("Another program")});
        QVERIFY2(other.waitForStarted(), "xmessage did not start (is the x11-utils package installed?)");
        QTRY_COMPARE_WITH_TIMEOUT(rootList("_NET_CLIENT_LIST").size(), 2, kTimeout);
        // Its window, placed by the window manager within the splash's middle.
        const WId message = rootList("_NET_CLIENT_LIST").last();
        QTRY_COMPARE_WITH_TIMEOUT(mapState(message), QStringLiteral("IsViewable"), kTimeout);
        QTest::qWait(500);
        const QString geometry =
            x11(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QString::number(message)});
        const QStringList position =
            geometry.section(QStringLiteral("Position: "), 1).section(u' ', 0, 0).split(u',');
        const QRect covered(QPoint(position.value(0).toInt(), position.value(1).toInt()), QSize(80, 40));
        QVERIFY(splashOffScreen(covered));
        other.kill();
        other.waitForFinished();
    }
};

// The test runs in a copy of itself on a private X server with openbox, the desktop's window
// manager; the copy draws with OpenGL there (see skipOpenGlDriverLeakCheck).
int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsSet("TAMSU_SPLASH_ROAD_ON_X")) {
        TestSplashWindowRoad::initMain();
        QApplication app(argc, argv);
        TestSplashWindowRoad test;
        return QTest::qExec(&test, argc, argv);
    }
    // QCoreApplication::applicationFilePath() needs an application.
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments();
    arguments.removeFirst();
    QProcessEnvironment onX;
    onX.insert(QStringLiteral("TAMSU_SPLASH_ROAD_ON_X"), QStringLiteral("1"));
    const QString failure = runCopyOnX11(arguments, XDrawing::openGl, QStringLiteral("1600x1000x24"), onX);
    if (!failure.isEmpty())
        std::fprintf(stderr, "%s\n", qPrintable(failure));
    return failure.isEmpty() ? 0 : 1;
}

#include "tst_splash_window_road.moc"
