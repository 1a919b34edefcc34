/*
 * saveImage finds the album folder under Folders' Pictures path and copies the file on a worker
 * thread. copyInto's empty text means success; any other text is passed back as the failure.
 */
#include "platform/photo_library.h"

#include "platform/folders.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

namespace tamsu {

namespace {

// Runs on a worker: an image can be tens of megabytes.
QString copyInto(const QString &path, const QString &folder)
{
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder))
        return QStringLiteral("Cannot create the album folder ") + folder;
    const QString target = QDir(folder).filePath(QFileInfo(path).fileName());
    // QFile::copy does not overwrite an existing file, so an old file of that name is removed
    // first.
    if (QFileInfo::exists(target) && !QFile::remove(target))
        return QStringLiteral("Cannot replace ") + target;
    QFile source(path);
    if (!source.copy(target))
        return source.errorString() + QStringLiteral(", path = '") + target + u'\'';
    return {};
}

} // namespace

QCoro::Task<std::optional<QString>> PhotoLibrary::saveImage(QString path, QString album)
{
    const std::optional<QString> pictures = Folders::instance().pictures();
    if (!pictures)
        co_return std::nullopt;
    // The album name is joined to the path as given.
    const QString folder = *pictures + u'/' + album;
    auto copying = QtConcurrent::run(copyInto, path, folder);
    const QString error = co_await copying;
    if (!error.isEmpty())
        co_return error;
    co_return std::nullopt;
}

} // namespace tamsu
