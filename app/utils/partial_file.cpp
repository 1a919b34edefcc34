#include "utils/partial_file.h"

#include <QDir>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace tamsu {

namespace {

constexpr int kAttempts = 50;

// rename(2) replaces what is at the target; this never does. Where the file system cannot
// rename without replacing, a hard link (which fails on an existing target) does the same.
// 0, or the errno of the failure (EEXIST: the target is taken).
int renameWithoutReplacing(const QString &from, const QString &to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return errno;
    if (::link(source.constData(), target.constData()) != 0)
        return errno;
    ::unlink(source.constData());
    return 0;
}

FileError errnoError(int error, const QString &path)
{
    return FileError{QString::fromLocal8Bit(std::strerror(error)), path};
}

} // namespace

PartialFile::~PartialFile()
{
    discard();
}

std::optional<FileError> PartialFile::create(const QString &folder, const QString &name)
{
    if (!QDir().mkpath(folder))
        return FileError{QStringLiteral("Could not create the folder"), folder};
    m_folder = folder;
    const QString hidden = u'.' + name + QStringLiteral(".part");
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        m_file.setFileName(uniqueFile(folder, hidden));
        // Exclusive: another download's partial file, or anything else there, is never reused.
        // Unbuffered: the bytes come in large pieces, and what is written is on disk at once.
        if (m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
            m_owned = true;
            return std::nullopt;
        }
    }
    return FileError{QStringLiteral("Could not create a unique file"), folder + u'/' + hidden};
}

std::optional<FileError> PartialFile::write(QByteArrayView bytes)
{
    if (m_file.write(bytes.data(), bytes.size()) != bytes.size())
        return FileError{m_file.errorString(), m_file.fileName()};
    return std::nullopt;
}

std::optional<FileError> PartialFile::close(bool toDisk)
{
    if (!m_file.flush())
        return FileError{m_file.errorString(), m_file.fileName()};
    if (toDisk && ::fsync(m_file.handle()) != 0)
        return FileError{QStringLiteral("Could not flush the file to disk"), m_file.fileName()};
    m_file.close();
    return std::nullopt;
}

std::optional<FileError> PartialFile::commitAs(const QString &target, bool toDisk)
{
    if (std::optional<FileError> error = close(toDisk)) {
        discard();
        return error;
    }
    if (const int error = renameWithoutReplacing(m_file.fileName(), target)) {
        discard();
        return errnoError(error, target);
    }
    m_owned = false;
    return std::nullopt;
}

CreatedFile PartialFile::commitUnique(const QString &name, bool toDisk)
{
    if (std::optional<FileError> error = close(toDisk)) {
        discard();
        return CreatedFile{{}, error};
    }
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const QString target = uniqueFile(m_folder, name);
        const int error = renameWithoutReplacing(m_file.fileName(), target);
        if (error == 0) {
            m_owned = false;
            return CreatedFile{target, std::nullopt};
        }
        if (error != EEXIST) {
            discard();
            return CreatedFile{{}, errnoError(error, target)};
        }
    }
    discard();
    return CreatedFile{{},
                       FileError{QStringLiteral("Could not create a unique file"), m_folder + u'/' + name}};
}

void PartialFile::discard()
{
    if (!m_owned)
        return;
    m_owned = false;
    m_file.close();
    QFile::remove(m_file.fileName());
}

} // namespace tamsu
