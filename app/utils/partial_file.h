#pragma once

#include "utils/file_names.h"

#include <QByteArrayView>
#include <QFile>
#include <QString>

#include <optional>

namespace tamsu {

// A download's file while it arrives: written under a hidden name in the folder it is meant
// for (".<name>.part", or a free variant of it) and given its final name only once whole, so
// that the folder never shows a partial file under a real name. Dropping it, or a failure,
// removes it. Never replaces a file. Not thread-bound: it may live on a worker.
class PartialFile {
public:
    PartialFile() = default;
    ~PartialFile();
    PartialFile(const PartialFile &) = delete;
    PartialFile &operator=(const PartialFile &) = delete;

    // Creates `folder` when missing and, exclusively, the hidden file for `name` (a plain
    // file name, as safeFileName gives).
    std::optional<FileError> create(const QString &folder, const QString &name);
    bool isOpen() const { return m_file.isOpen(); }
    // The hidden file's path.
    QString path() const { return m_file.fileName(); }
    std::optional<FileError> write(QByteArrayView bytes);
    // Closes the file (first forcing it to disk when `toDisk`) and moves it to `target`,
    // unless anything is there already.
    std::optional<FileError> commitAs(const QString &target, bool toDisk);
    // The same to the first free name for `name` in its folder (uniqueFile's counter); a
    // name taken meanwhile is skipped. The final path.
    CreatedFile commitUnique(const QString &name, bool toDisk);
    // Removes the hidden file.
    void discard();

private:
    std::optional<FileError> close(bool toDisk);

    QString m_folder;
    QFile m_file;
    bool m_owned = false; // the hidden file is ours to remove
};

} // namespace tamsu
