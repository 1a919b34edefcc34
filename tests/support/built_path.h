#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QString>

namespace tamsu::test {

// A path given relative to the running executable's folder (see cmake/RelativePaths.cmake), as an
// absolute path.
inline QString builtPath(const char *relative)
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + u'/' + QString::fromUtf8(relative));
}

} // namespace tamsu::test
