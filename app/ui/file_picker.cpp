/*
 * Runs a window-modal QFileDialog and suspends the calling coroutine until its finished signal,
 * returning the selected paths, or an empty list when cancelled. openFile takes the first path of
 * a single-file run, or nothing when the list is empty. A static queue of prepared answers, filled
 * by setNextFiles, is consumed in order before any dialog is shown, so tests never see one.
 */
#include "ui/file_picker.h"

#include <QCoro/QCoroSignal>
#include <QFileDialog>
#include <QPointer>
#include <QStandardPaths>

namespace tamsu {

std::deque<QStringList> FilePicker::s_nextFiles;

QCoro::Task<QStringList> FilePicker::openFiles(QWidget *parent, const QString &caption, const QString &filter)
{
    co_return co_await run(parent, caption, filter, true);
}

QCoro::Task<std::optional<QString>> FilePicker::openFile(QWidget *parent, const QString &caption,
                                                         const QString &filter)
{
    const QStringList files = co_await run(parent, caption, filter, false);
    if (files.isEmpty()) {
        co_return std::nullopt;
    }
    co_return files.first();
}

QCoro::Task<QStringList> FilePicker::run(QWidget *parent, const QString &caption, const QString &filter,
                                         bool many)
{
    if (!s_nextFiles.empty()) {
        const QStringList answer = s_nextFiles.front();
        s_nextFiles.pop_front();
        // A queued answer for a single-file request keeps only its first path.
        co_return many ? answer : answer.mid(0, 1);
    }
    QPointer<QFileDialog> dialog = new QFileDialog(
        parent, caption, QStandardPaths::writableLocation(QStandardPaths::HomeLocation), filter);
    dialog->setFileMode(many ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // Window-modal and asynchronous: the event loop keeps running while the user chooses.
    dialog->open();
    auto finished = qCoro(dialog.data(), &QFileDialog::finished);
    const auto code = co_await finished;
    QStringList files;
    // If the dialog was deleted while awaited, the QPointer reads null and the result is an empty
    // list.
    if (dialog) {
        if (code == QDialog::Accepted) {
            files = dialog->selectedFiles();
        }
        dialog->deleteLater();
    }
    co_return files;
}

void FilePicker::setNextFiles(const QStringList &files)
{
    s_nextFiles.push_back(files);
}

void FilePicker::clearNextFiles()
{
    s_nextFiles.clear();
}

} // namespace tamsu
