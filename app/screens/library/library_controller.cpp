/*
 * Holds the library screen's state and moves folder work off the screen's thread. load() marks
 * itself loading and emits changed(), hands the folder path to loadFolder on a worker through
 * QtConcurrent, then writes back the directory, the error or the file list and emits changed()
 * again. The delete methods await removeFile for each path and then call load(), so after a
 * deletion the list is read again from disk. The selection lives only here; clearSelection()
 * empties it, and deleteFiles() does so before its reload.
 */
#include "screens/library/library_controller.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <algorithm>
#include <cmath>

#include "utils/image_folder.h"

namespace tamsu {

namespace {

// The worker's result, returned by value. directory is set whenever a folder path exists, even
// when the scan then fails, so load() can still record the folder.
struct FolderLoad {
    std::optional<QString> directory;
    QStringList files;
    std::optional<QString> error;
};

// Resolves the folder (creating it when missing; a failure to create shows up as the listing's
// failure) and scans it. Runs on a worker: a folder of thousands of images must not hold up the
// screen while its status is read.
FolderLoad loadFolder(const std::optional<QString> &folder)
{
    FolderLoad result;
    // With no folder path, directory stays empty, so load() keeps any directory it had before.
    if (!folder) {
        result.error = QStringLiteral("The system names no documents folder.");
        return result;
    }
    result.directory = folder;
    if (!QFileInfo(*folder).isDir()) {
        QDir().mkpath(*folder);
    }
    ImageFolderScan scan = scanImageFolder(*folder);
    if (scan.error) {
        result.error = scan.error;
        return result;
    }
    // The scan's order is kept as it is.
    result.files.reserve(qsizetype(scan.files.size()));
    for (const ImageFile &file : scan.files) {
        result.files.append(file.path);
    }
    return result;
}

} // namespace

LibraryController::LibraryController(QObject *parent)
    : QObject(parent)
{
}

QCoro::Task<> LibraryController::load()
{
    // The worker may outlive the controller; after the await, members are touched only while self
    // is still alive.
    QPointer self(this);
    m_loading = true;
    m_error.reset();
    Q_EMIT changed();

    // tamsuFolderPath() is evaluated here, on the calling thread; only loadFolder runs on the
    // pool.
    QFuture<FolderLoad> work = QtConcurrent::run(loadFolder, tamsuFolderPath());
    FolderLoad loaded = co_await work;
    if (!self) {
        co_return;
    }
    if (loaded.directory) {
        m_directory = loaded.directory;
    }
    m_loading = false;
    // On failure m_files is left alone, so the files from the last successful load stay.
    if (loaded.error) {
        m_error = QStringLiteral("Could not read your Tamsu folder.\n") + *loaded.error;
    } else {
        m_files = std::move(loaded.files);
    }
    Q_EMIT changed();
}

void LibraryController::toggleSelect(const QString &path)
{
    // removeOne returns false when the path was not selected, so one call both removes and adds,
    // and a path never enters the list twice.
    if (!m_selected.removeOne(path)) {
        m_selected.append(path);
    }
    Q_EMIT changed();
}

void LibraryController::clearSelection()
{
    m_selected.clear();
    Q_EMIT changed();
}

QCoro::Task<> LibraryController::removeFile(QString path)
{
    QFuture<bool> removal = QtConcurrent::run([path] {
        // Only a file (or a link, which goes without its target) is removed, never a folder.
        const QFileInfo info(path);
        return (info.isFile() || info.isSymLink()) && QFile::remove(path);
    });
    // The removal's result is discarded, so a failed delete goes unreported.
    co_await removal;
}

QCoro::Task<> LibraryController::deleteFiles(QStringList paths)
{
    QPointer self(this);
    // paths belongs to the coroutine frame, so clearing the selection later does not disturb this
    // loop.
    for (const QString &path : paths) {
        QCoro::Task<> removal = removeFile(path);
        co_await removal;
    }
    // removeFile is static and touches no member, so the loop may finish after the controller is
    // gone; only the clearing and the reload need it alive.
    if (!self) {
        co_return;
    }
    clearSelection();
    QCoro::Task<> reload = load();
    co_await reload;
}

QCoro::Task<> LibraryController::deleteFile(QString path)
{
    QPointer self(this);
    QCoro::Task<> removal = removeFile(path);
    co_await removal;
    if (!self) {
        co_return;
    }
    QCoro::Task<> reload = load();
    co_await reload;
}

int LibraryController::columnCount(qreal maxWidth)
{
    // Width 760 gives (760 - 40) / 170 = 4.23, so 4 columns; width 400 gives 2.11, so 2, which is
    // raised to 3.
    return std::max(3, int(std::floor((maxWidth - 40) / 170)));
}

QString LibraryController::fileCountText(qsizetype count)
{
    // Only a count of exactly 1 is singular; 0 reads "0 files".
    return QString::number(count) + (count == 1 ? QStringLiteral(" file") : QStringLiteral(" files"));
}

QString LibraryController::deleteTitle(qsizetype count)
{
    return QStringLiteral("Delete ") + QString::number(count) +
           (count == 1 ? QStringLiteral(" image?") : QStringLiteral(" images?"));
}

} // namespace tamsu
