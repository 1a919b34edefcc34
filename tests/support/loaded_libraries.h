#pragma once

#include <QRegularExpression>
#include <QStringList>

namespace tamsu::test {

// The libraries that the web engine brings: Qt WebEngine itself and what it pulls in (Qt Quick,
// Qt QML, Qt WebChannel). The program must start without any of them.
inline const QRegularExpression &webEngineLibraries()
{
    static const QRegularExpression s_pattern(QStringLiteral("webengine|quick|qml|webchannel"),
                                              QRegularExpression::CaseInsensitiveOption);
    return s_pattern;
}

// The paths of the shared objects mapped into this process, in the dynamic loader's order.
QStringList loadedLibraries();

} // namespace tamsu::test
