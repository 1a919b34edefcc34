#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

namespace tamsu {

// What the library screen shows and does, without widgets: the "Tamsu" folder's images newest
// first, the load's state and error, and the selection in the order the user made it. The
// screen asks it to load, select and delete, and rebuilds on changed().
class LibraryController : public QObject {
    Q_OBJECT
public:
    explicit LibraryController(QObject *parent = nullptr);

    bool isLoading() const { return m_loading; }
    // The text of the last failed load; while set, the screen shows its error view.
    const std::optional<QString> &error() const { return m_error; }
    // Full paths of the folder's images, newest first, as the last successful load found them.
    const QStringList &files() const { return m_files; }
    // The resolved "Tamsu" folder; none until a load has resolved it.
    const std::optional<QString> &directory() const { return m_directory; }
    // Full paths of the selected images, in the order they were selected.
    const QStringList &selected() const { return m_selected; }
    bool inSelectionMode() const { return !m_selected.isEmpty(); }

    // Reads the folder again (creating it when missing). Loads are not serialised: the one that
    // finishes last sets the files.
    QCoro::Task<> load();
    // Adds the path to the selection, or removes it when it is selected.
    void toggleSelect(const QString &path);
    void clearSelection();
    // Deletes the files one after the other (a failure is skipped), then clears the selection
    // and loads again. The deletions complete even when the controller goes away meanwhile.
    QCoro::Task<> deleteFiles(QStringList paths);
    // Deletes one file (a failure is ignored), then loads again.
    QCoro::Task<> deleteFile(QString path);
    // Deletes a plain file (or a link, never its target) on a worker; a missing or undeletable
    // file is left as it is.
    static QCoro::Task<> removeFile(QString path);

    // The grid's columns for the width it may use: floor((width - 40) / 170), at least 3.
    static int columnCount(qreal maxWidth);
    // "1 file", "0 files", "2 files".
    static QString fileCountText(qsizetype count);
    // "Delete 1 image?", "Delete 2 images?".
    static QString deleteTitle(qsizetype count);

Q_SIGNALS:
    void changed();

private:
    bool m_loading = true;
    std::optional<QString> m_error;
    QStringList m_files;
    std::optional<QString> m_directory;
    QStringList m_selected;
};

} // namespace tamsu
