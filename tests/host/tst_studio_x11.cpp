#include "support/built_path.h"
#include "support/x_server.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

// Starts the real program on a private X server with a window manager and reads what the
// X server knows about its window.
class TestStudioX11 : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        QVERIFY(m_home.isValid());
        QVERIFY2(m_xServer.start(), "Xvfb did not start (is the xvfb package installed?)");
        m_windowManager.setProcessEnvironment(environment());
        m_windowManager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        QVERIFY2(m_windowManager.waitForStarted(),
                 "openbox did not start (is the openbox package installed?)");
        QVERIFY(QTest::qWaitFor(
            [&] {
                return x11(QStringLiteral("xprop"),
                           {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                    .contains(QStringLiteral("window id"));
            },
            60000));
    }

    void cleanup()
    {
        for (QProcess *process : {&m_studio, &m_windowManager}) {
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                if (!process->waitForFinished(5000))
                    process->kill();
                process->waitForFinished(5000);
            }
        }
        m_xServer.stop();
    }

    void windowIsTitledAndMaximised()
    {
        QVERIFY(startStudio());

        // The window is shown at its first size and maximised after that; the window manager
        // marks the state and resizes the window one after the other, so both are waited for.
        // A busy machine may take long to start the program and its web engine.
        QString window;
        QString properties;
        QString info;
        const bool maximised = QTest::qWaitFor(
            [&] {
                window = studioWindow();
                if (window.isEmpty())
                    return false;
                properties = x11(QStringLiteral("xprop"),
                                 {QStringLiteral("-id"), window, QStringLiteral("_NET_WM_NAME"),
                                  QStringLiteral("_NET_WM_STATE"), QStringLiteral("WM_NORMAL_HINTS")});
                info = x11(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window});
                // Maximised fills the screen's width (the window manager keeps its title bar).
                return properties.contains(QStringLiteral("_NET_WM_STATE_MAXIMIZED_VERT")) &&
                       properties.contains(QStringLiteral("_NET_WM_STATE_MAXIMIZED_HORZ")) &&
                       info.contains(QStringLiteral("Width: 1600"));
            },
            120000);
        QVERIFY2(maximised, qPrintable(QStringLiteral("window %1: %2\n%3").arg(window, properties, info)));
        QVERIFY2(properties.contains(QStringLiteral("_NET_WM_NAME(UTF8_STRING) = \"TAMSU Studio\"\n")),
                 qPrintable(properties));
        QVERIFY2(properties.contains(QStringLiteral("program specified minimum size: 900 by 600")),
                 qPrintable(properties));
        QCOMPARE(m_studio.state(), QProcess::Running);
    }

    // The first screen needs neither the web engine nor OpenGL: the web engine's module, and the
    // web engine's shared context with the graphics driver (Mesa's here, with LLVM), wait for
    // the first web view.
    void firstScreenLoadsNoWebEngineNorGraphicsDriver()
    {
        QVERIFY(startStudio());
        QString info;
        const bool shown = QTest::qWaitFor(
            [&] {
                const QString window = studioWindow();
                info = window.isEmpty() ? QString()
                                        : x11(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window});
                return info.contains(QStringLiteral("Map State: IsViewable"));
            },
            120000);
        QVERIFY2(shown, qPrintable(info));
        // The splash screen's entrance runs for a while; by now its first frames are painted.
        QTest::qWait(1000);
        QCOMPARE(m_studio.state(), QProcess::Running);

        QFile maps(QStringLiteral("/proc/%1/maps").arg(m_studio.processId()));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        const QByteArray mapped = maps.readAll();
        QVERIFY(mapped.contains("libApp.so"));
        for (const char *library :
             {"libAppWeb.so", "libQt6WebEngineCore.so", "libQt6Quick.so", "libQt6Qml.so",
              "libQt6WebChannel.so", "libGLX_mesa.so", "_dri.so", "libLLVM"})
            QVERIFY2(!mapped.contains(library), library);
    }

private:
    QProcessEnvironment environment() const { return m_xServer.environment(m_home); }

    bool startStudio()
    {
        m_studio.setProcessEnvironment(environment());
        m_studio.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_studio.start(tamsu::test::builtPath(TAMSU_STUDIO_PATH), {});
        return m_studio.waitForStarted();
    }

    QString x11(const QString &program, const QStringList &arguments) const
    {
        QProcess process;
        process.setProcessEnvironment(environment());
        process.start(program, arguments);
        process.waitForFinished(30000);
        return QString::fromLocal8Bit(process.readAllStandardOutput());
    }

    // The id of the program's top-level window, by its window class.
    QString studioWindow() const
    {
        static const QRegularExpression line(QStringLiteral(R"(^\s*(0x[0-9a-f]+) .*\("TAMSU_Studio" )"),
                                             QRegularExpression::MultilineOption);
        const QRegularExpressionMatch match =
            line.match(x11(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")}));
        return match.hasMatch() ? match.captured(1) : QString();
    }

    QTemporaryDir m_home;
    tamsu::test::XServer m_xServer;
    QProcess m_windowManager;
    QProcess m_studio;
};

QTEST_GUILESS_MAIN(TestStudioX11)
#include "tst_studio_x11.moc"
