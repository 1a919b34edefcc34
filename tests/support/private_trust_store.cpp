/*
 * Lets a test process trust its own certificates through the system path. enter() moves the
 * process into new user and mount namespaces with its uid and gid mapped to themselves, and makes
 * mounts private. Its result stays in a function-local static that unavailable() and trustOnly()
 * read later. trustOnly() writes the certificates into a temporary folder, has openssl rehash
 * build the lookup links, and bind-mounts that folder over the system certificate folder.
 */
#include "support/private_trust_store.h"

#include <QFile>
#include <QProcess>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace tamsu::test {

namespace {

// Where Debian's OpenSSL, and Qt with it, looks certificate authorities up by subject hash.
const char kSystemCertificates[] = "/etc/ssl/certs";

QString &enterError()
{
    // Starts with a message so that trustOnly() before any enter() fails with a reason.
    static QString s_error = QStringLiteral("PrivateTrustStore::enter() was not called");
    return s_error;
}

QString systemError(const char *what)
{
    // Reads errno at once, so it must follow the failing call directly.
    return QString::fromLatin1(what) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

bool writeText(const char *path, const QByteArray &text)
{
    const int fd = ::open(path, O_WRONLY);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, text.constData(), size_t(text.size())) == text.size();
    ::close(fd);
    return written;
}

} // namespace

QString PrivateTrustStore::enter()
{
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    // Linux refuses a new user namespace to a process with more than one thread, hence "before any
    // thread starts". The setgroups file gets "deny" before gid_map, as an unprivileged process
    // must write it.
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
        return enterError() = systemError("unshare");
    // The same user inside as outside, so files keep their owners.
    if (!writeText("/proc/self/setgroups", "deny") ||
        !writeText("/proc/self/uid_map", QByteArray::number(uid) + ' ' + QByteArray::number(uid) + " 1") ||
        !writeText("/proc/self/gid_map", QByteArray::number(gid) + ' ' + QByteArray::number(gid) + " 1"))
        return enterError() = systemError("id maps");
    // Mounts made from now on stay in this process's namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return enterError() = systemError("private mounts");
    // An empty message marks success; unavailable() and trustOnly() test for emptiness.
    enterError().clear();
    return {};
}

const QString &PrivateTrustStore::unavailable()
{
    return enterError();
}

bool PrivateTrustStore::trustOnly(const QList<QSslCertificate> &trusted, QString *error)
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    // Without the namespaces from enter(), the bind mount below could not be private to this
    // process, so enter()'s reason is reported instead.
    if (!unavailable().isEmpty())
        return fail(unavailable());
    if (!m_folder.isValid())
        return fail(QStringLiteral("no temporary folder"));
    // Files are named trusted-0.pem, trusted-1.pem and so on. An empty list leaves a folder with
    // no authorities at all.
    for (qsizetype i = 0; i < trusted.size(); ++i) {
        QFile file(m_folder.filePath(QStringLiteral("trusted-%1.pem").arg(i)));
        if (!file.open(QIODevice::WriteOnly) || file.write(trusted.at(i).toPem()) < 0)
            return fail(file.errorString());
    }
    // The hash-named links by which OpenSSL finds an authority.
    QProcess rehash;
    // Needs openssl on PATH and waits up to 30 s for it.
    rehash.start(QStringLiteral("openssl"), {QStringLiteral("rehash"), m_folder.path()});
    if (!rehash.waitForFinished(30000) || rehash.exitCode() != 0)
        return fail(QStringLiteral("openssl rehash failed: ") +
                    QString::fromLocal8Bit(rehash.readAllStandardError()));
    // From here the system folder is hidden, for this process alone, until it ends.
    if (::mount(QFile::encodeName(m_folder.path()).constData(), kSystemCertificates, nullptr, MS_BIND,
                nullptr) != 0)
        return fail(systemError("bind mount"));
    return true;
}

} // namespace tamsu::test
