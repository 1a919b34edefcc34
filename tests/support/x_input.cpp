/*
 * Sends keyboard and pointer input through the xdotool command, one child process per action. Each
 * action succeeds only on a normal exit with code zero within 30 seconds.
 */
#include "support/x_input.h"

#include <QProcess>
#include <QStringList>

namespace tamsu::test {

namespace {

bool xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

} // namespace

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
    // These are two separate runs: the pointer moves first, and the click is sent only if the move
    // succeeded.
    return xdotool({QStringLiteral("mousemove"), QString::number(screenPoint.x()),
                    QString::number(screenPoint.y())}) &&
           xdotool({QStringLiteral("click"), QStringLiteral("1")});
}

} // namespace tamsu::test
