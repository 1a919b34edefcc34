#include "x_server.h"

#include <QDeadlineTimer>
#include <QTemporaryDir>

namespace tamsu::test {

XServer::~XServer()
{
    stop();
}

bool XServer::start(const QString &screen)
{
    m_server.start(QStringLiteral("Xvfb"),
                   {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                    QStringLiteral("0"), screen, QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!m_server.waitForStarted())
        return false;
    QByteArray output;
    const QDeadlineTimer deadline(60000);
    while (!output.contains('\n') && m_server.state() == QProcess::Running && !deadline.hasExpired()) {
        m_server.waitForReadyRead(int(qMin<qint64>(deadline.remainingTime(), 1000)));
        output += m_server.readAllStandardOutput();
    }
    if (!output.contains('\n'))
        return false;
    m_display = QLatin1Char(':') + QString::fromLatin1(output.trimmed());
    return true;
}

void XServer::stop()
{
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        if (!m_server.waitForFinished(5000))
            m_server.kill();
        m_server.waitForFinished(5000);
    }
    m_display.clear();
}

QProcessEnvironment XServer::environment(const QTemporaryDir &home) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    return env;
}

void skipOpenGlDriverLeakCheck(QProcessEnvironment &env)
{
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
}

} // namespace tamsu::test
