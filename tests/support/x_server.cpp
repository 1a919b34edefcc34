/*
 * Starts Xvfb and learns its display number from what it writes to the descriptor named by
 * -displayfd, then builds child environments that point at that display and at a temporary home.
 * runCopyOnX11 chains the pieces: the server, then openbox, then a wait until openbox manages the
 * screen, then a child copy of the test program whose result becomes an error string. Teardown
 * runs opposite to start: the scope guard stops openbox before the server's destructor stops Xvfb.
 */
#include "x_server.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

namespace tamsu::test {

XServer::~XServer()
{
    stop();
}

bool XServer::start(const QString &screen)
{
    // -displayfd 1 makes Xvfb choose a display and write its number to its standard output;
    // -nolisten tcp keeps it to local connections.
    m_server.start(QStringLiteral("Xvfb"),
                   {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                    QStringLiteral("0"), screen, QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!m_server.waitForStarted())
        return false;
    QByteArray output;
    const QDeadlineTimer deadline(60000);
    // Reads until a full line arrives, the server exits or a minute passes, waiting at most a
    // second per read so the deadline is checked often.
    while (!output.contains('\n') && m_server.state() == QProcess::Running && !deadline.hasExpired()) {
        m_server.waitForReadyRead(int(qMin<qint64>(deadline.remainingTime(), 1000)));
        output += m_server.readAllStandardOutput();
    }
    if (!output.contains('\n'))
        return false;
    // The number written, for example "99\n", becomes ":99".
    m_display = QLatin1Char(':') + QString::fromLatin1(output.trimmed());
    return true;
}

void XServer::stop()
{
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        if (!m_server.waitForFinished(5000))
            m_server.kill();
        // The second wait reaps a killed server; m_display is cleared even when nothing ran.
        m_server.waitForFinished(5000);
    }
    m_display.clear();
}

QProcessEnvironment XServer::environment(const QTemporaryDir &home) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // HOME and the XDG folders point into the temporary folder, so a child's settings, data and
    // caches stay out of the user's own.
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    return env;
}

QString runCopyOnX11(const QStringList &arguments, XDrawing drawing, const QString &screen,
                     const QProcessEnvironment &extra)
{
    XServer server;
    QTemporaryDir home;
    if (!home.isValid())
        return QStringLiteral("no temporary home folder");
    if (!server.start(screen))
        return QStringLiteral("Xvfb did not start (is the xvfb package installed?)");
    QProcessEnvironment env = server.environment(home);
    if (drawing == XDrawing::openGl)
        skipOpenGlDriverLeakCheck(env);
    // Entries from extra are inserted last and so replace any of the same name.
    env.insert(extra);
    QProcess windowManager;
    windowManager.setProcessEnvironment(env);
    windowManager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    if (!windowManager.waitForStarted())
        return QStringLiteral("openbox did not start (is the openbox package installed?)");
    // Declared after server, so it runs before server's destructor stops Xvfb, on every return
    // below.
    const auto stop = qScopeGuard([&] {
        windowManager.terminate();
        if (!windowManager.waitForFinished(5000))
            windowManager.kill();
        windowManager.waitForFinished(5000);
    });
    const bool managing = QTest::qWaitFor(
        [&] {
            QProcess probe;
            probe.setProcessEnvironment(env);
            probe.start(QStringLiteral("xprop"),
                        {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
            probe.waitForFinished(30000);
            return probe.readAllStandardOutput().contains("window id");
        },
        60000);
    if (!managing)
        return QStringLiteral("openbox did not take the screen (%1): %2")
            .arg(windowManager.state() == QProcess::Running ? QStringLiteral("running")
                                                            : QStringLiteral("ended"),
                 QString::fromLocal8Bit(windowManager.readAllStandardError()));

    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QCoreApplication::applicationFilePath(), arguments);
    if (!program.waitForStarted())
        return QStringLiteral("the copy on X11 did not start");
    // Waits with no limit; an abnormal exit is reported as a crash.
    if (!program.waitForFinished(-1) || program.exitStatus() != QProcess::NormalExit)
        return QStringLiteral("the copy on X11 crashed (exit code %1)").arg(program.exitCode());
    if (program.exitCode() != 0)
        return QStringLiteral("the copy on X11 failed (exit code %1)").arg(program.exitCode());
    return {};
}

QString runCurrentRowOnX11(XDrawing drawing, const QString &screen)
{
    QString row = QString::fromLatin1(QTest::currentTestFunction());
    if (QTest::currentDataTag())
        row += u':' + QString::fromLatin1(QTest::currentDataTag());
    return runCopyOnX11({row}, drawing, screen);
}

void skipOpenGlDriverLeakCheck(QProcessEnvironment &env)
{
    // Appends to any options already given, so "halt_on_error=1" becomes
    // "halt_on_error=1:detect_leaks=0"; with none set, the value starts with a colon.
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
}

} // namespace tamsu::test
