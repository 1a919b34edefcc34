/*
 * Brings up a private Xvfb server with openbox on it and keeps both alive for the desktop's
 * lifetime. It reruns the current test row in a child copy of the test program against that
 * display. The input helpers drive the display through the xdotool command, which runs with this
 * process's own environment.
 */
#include "support/x_desktop.h"

#include <QCoreApplication>
#include <QPoint>
#include <QTest>

namespace tamsu::test {

namespace {

bool runTool(const QString &program, const QStringList &arguments,
             const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment(),
             QByteArray *output = nullptr)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    // A crash, or a run past 30 seconds, counts as failure before the exit code is read; output is
    // captured only for a normal exit.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit)
        return false;
    if (output)
        *output = process.readAllStandardOutput();
    return process.exitCode() == 0;
}

bool xdotool(const QStringList &arguments)
{
    return runTool(QStringLiteral("xdotool"), arguments);
}

} // namespace

XDesktop::~XDesktop()
{
    // Asks openbox to end, kills it after five seconds, then waits again so it is reaped before
    // the X server it draws on is stopped.
    if (m_windowManager.state() != QProcess::NotRunning) {
        m_windowManager.terminate();
        if (!m_windowManager.waitForFinished(5000))
            m_windowManager.kill();
        m_windowManager.waitForFinished(5000);
    }
    m_server.stop();
}

bool XDesktop::start(const QString &screen)
{
    if (!m_home.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    if (!m_server.start(screen)) {
        m_error = QStringLiteral("Xvfb did not start (is the xvfb package installed?)");
        return false;
    }
    // Every child started here gets the server's DISPLAY and the throw-away home in m_home.
    const QProcessEnvironment env = m_server.environment(m_home);
    m_windowManager.setProcessEnvironment(env);
    m_windowManager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    if (!m_windowManager.waitForStarted()) {
        m_error = QStringLiteral("openbox did not start (is the openbox package installed?)");
        return false;
    }
    // Polls xprop for up to a minute until the root window carries _NET_SUPPORTING_WM_CHECK, which
    // a window manager sets once it manages the screen.
    const bool managing = QTest::qWaitFor(
        [&] {
            QByteArray answer;
            runTool(QStringLiteral("xprop"),
                    {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")}, env, &answer);
            return answer.contains("window id");
        },
        60000);
    if (!managing)
        m_error = QStringLiteral("openbox did not take over the screen %1 (%2): %3")
                      .arg(m_server.display(),
                           m_windowManager.state() == QProcess::Running ? QStringLiteral("running")
                                                                        : QStringLiteral("ended"),
                           QString::fromLocal8Bit(m_windowManager.readAllStandardError()));
    return managing;
}

bool XDesktop::runCurrentRow()
{
    QProcess program;
    program.setProcessEnvironment(m_server.environment(m_home));
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    // The argument is function or function:tag, the form QTest takes to run one row, for example
    // "shows:phone".
    QString row = QString::fromLatin1(QTest::currentTestFunction());
    if (QTest::currentDataTag())
        row += QLatin1Char(':') + QString::fromLatin1(QTest::currentDataTag());
    program.start(QCoreApplication::applicationFilePath(), {row});
    // Waits with no limit; a crash or a nonzero exit is a failure.
    return program.waitForStarted() && program.waitForFinished(-1) &&
           program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0;
}

bool xKey(const QString &keys)
{
    return xdotool({QStringLiteral("key"), keys});
}

bool xType(const QString &text)
{
    return xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), text});
}

bool xClick(QPoint screenPoint)
{
    return xdotool({QStringLiteral("mousemove"), QString::number(screenPoint.x()),
                    QString::number(screenPoint.y())}) &&
           xdotool({QStringLiteral("click"), QStringLiteral("1")});
}

} // namespace tamsu::test
