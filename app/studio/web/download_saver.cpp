/*
 * Saves what pages hand over into the user's Downloads folder by three routes. Engine downloads of
 * http or https are written into a hidden PartialFile, then committed under a unique name. data:
 * addresses are decoded and written on workers into a newly created unique file. Large uploads are
 * announced to a lazily made PageUploadServer. Every success goes through keep, which records
 * images for sessionImages and plays a sound; every failure goes through fail, which logs and
 * emits failed. In-flight engine downloads sit in m_running until they finish, are destroyed, or
 * time out. Coroutines check a QPointer to the saver after each worker step.
 */
#include "studio/web/download_saver.h"

#include "engine/method_channel.h"
#include "platform/debug_log.h"
#include "platform/folders.h"
#include "studio/web/data_url.h"
#include "utils/file_names.h"
#include "utils/off_thread.h"
#include "utils/partial_file.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <unistd.h>

namespace tamsu {

namespace {

const QString kFailed = QStringLiteral("[TAMSU] download failed: ");
// The largest file a page may hand over in one piece.
constexpr qint64 kMaxUploadBytes = qint64(4) * 1024 * 1024 * 1024;

// Runs on a worker. The file was created empty by createUniqueFile; ExistingOnly keeps
// this from creating anything new.
QString writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // Opening, a short write and flushing all report QFile's own error text.
    if (!file.open(QIODevice::WriteOnly | QIODevice::ExistingOnly) || file.write(bytes) != bytes.size() ||
        !file.flush())
        return FileError{file.errorString(), path}.text();
    // flush only hands Qt's buffer to the system; fsync waits until the bytes are on disk.
    if (::fsync(file.handle()) != 0)
        return FileError{QStringLiteral("Could not flush the file to disk"), path}.text();
    return {};
}

// Tries the platform folder first, then HOME/Downloads, then USERPROFILE/Downloads. The fallback
// paths are not checked for existence, and nullopt means that none of the three is available.
std::optional<QString> downloadsDir()
{
    if (std::optional<QString> folder = Folders::instance().downloads())
        return folder;
    if (qEnvironmentVariableIsSet("HOME"))
        return qEnvironmentVariable("HOME") + QStringLiteral("/Downloads");
    if (qEnvironmentVariableIsSet("USERPROFILE"))
        return qEnvironmentVariable("USERPROFILE") + QStringLiteral("/Downloads");
    return std::nullopt;
}

// Best effort: without a running engine, or when the host does not answer, nothing happens.
QCoro::Task<void> playDownloadSound()
{
    engine::BinaryMessenger *messenger = engine::appMessenger();
    if (!messenger)
        co_return;
    engine::MethodChannel channel(QStringLiteral("tamsu/native"), messenger);
    auto answer = channel.invokeMethod(QStringLiteral("playDownloadSound"));
    co_await answer;
}

} // namespace

QString downloadFailureText(const QString &name, const QString &reason)
{
    return QStringLiteral("Download of %1 failed: %2").arg(name, reason);
}

DownloadSaver::DownloadSaver(QObject *parent)
    : QObject(parent)
{
}

DownloadSaver::~DownloadSaver()
{
    // The studio closed: each download stops, and its hidden file goes.
    for (auto it = m_running.cbegin(); it != m_running.cend(); ++it) {
        // Disconnecting first stops the cancel below from reaching onDownloadEnded, which would
        // erase entries from m_running during this loop.
        disconnect(it.key(), nullptr, this, nullptr);
        it.key()->cancel();
        it.value().file->discard();
    }
}

void DownloadSaver::fromDownload(WebDownload *download)
{
    const QUrl url = download->url();
    const QString scheme = url.scheme();
    const QString suggested = download->suggestedFileName();
    if (scheme == QLatin1String("data")) {
        // The engine's transfer of a data: address is cancelled and the address is decoded here
        // instead. The task is not awaited, so fromDownload returns at once.
        download->cancel();
        fromDataUrl(url.toString(QUrl::FullyEncoded),
                    suggested.isEmpty() ? QStringLiteral("download") : suggested);
        return;
    }
    // Any other scheme is dropped with no failure reported.
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        download->cancel();
        return;
    }

    QString name = suggested;
    // Worked: the path "/files/report.pdf" gives "report.pdf", while a path ending in "/" gives an
    // empty name, which becomes "download".
    if (name.isEmpty())
        name = url.path(QUrl::FullyDecoded).section(QLatin1Char('/'), -1);
    if (name.isEmpty())
        name = QStringLiteral("download");
    name = safeFileName(name);
    const std::optional<QString> folder = downloadsDir();
    if (!folder) {
        download->cancel();
        fail(name, QStringLiteral("there is no Downloads folder"));
        return;
    }
    // The engine must be answered now: the hidden file is taken here, a few calls on a
    // local folder.
    Running running{std::make_shared<PartialFile>(), name,
                    isImageName(name) || download->mimeType().startsWith(QLatin1String("image/"))};
    if (const std::optional<FileError> error = running.file->create(*folder, name)) {
        download->cancel();
        fail(name, error->text());
        return;
    }
    // The engine writes its file in the hidden file's place.
    download->accept(running.file->path());
    follow(download, std::move(running));
}

void DownloadSaver::follow(WebDownload *download, Running running)
{
    m_running.insert(download, std::move(running));
    connect(download, &WebDownload::finished, this,
            [this, download](WebDownload::End end, const QString &reason) {
                onDownloadEnded(download, end, reason);
            });
    // Gone without an end (the engine went away): nothing whole arrived.
    connect(download, &QObject::destroyed, this,
            [this, download] { onDownloadEnded(download, WebDownload::End::cancelled, QString()); });
    // The timer is a child of the download, so it dies with it and cannot fire for a download that
    // was already destroyed.
    auto *timer = new QTimer(download);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, download] {
        const auto it = m_running.find(download);
        if (it == m_running.end())
            return;
        // Marks the entry before cancelling, so the end that follows is reported as a time-out
        // rather than as a cancellation.
        it->timedOut = true;
        download->cancel();
    });
    timer->start(m_requestTimeout);
}

void DownloadSaver::onDownloadEnded(WebDownload *download, WebDownload::End end, const QString &reason)
{
    const auto it = m_running.find(download);
    if (it == m_running.end())
        return;
    // The entry is moved out and erased before anything else runs, so a second end signal for the
    // same download finds nothing.
    Running running = std::move(*it);
    m_running.erase(it);
    disconnect(download, nullptr, this, nullptr);
    if (end == WebDownload::End::completed) {
        commit(std::move(running));
        return;
    }
    running.file->discard();
    if (running.timedOut)
        fail(running.name, QStringLiteral("it did not complete within %1 s")
                               .arg(std::chrono::duration<double>(m_requestTimeout).count()));
    else if (end == WebDownload::End::cancelled)
        fail(running.name, QStringLiteral("it was cancelled"));
    else
        fail(running.name, reason.isEmpty() ? QStringLiteral("it was interrupted") : reason);
}

QCoro::Task<void> DownloadSaver::commit(Running running)
{
    QPointer<DownloadSaver> self(this);
    // Forcing a large file to disk takes a while: on a worker.
    auto committing = runOffThread([file = running.file, name = running.name] {
        QFile whole(file->path());
        if (!whole.open(QIODevice::ReadOnly) || ::fsync(whole.handle()) != 0) {
            file->discard();
            return CreatedFile{{},
                               FileError{QStringLiteral("Could not flush the file to disk"), file->path()}};
        }
        return file->commitUnique(name, false);
    });
    const CreatedFile saved = co_await committing;
    // If the saver went away, the file stays committed but is neither recorded nor announced.
    if (!self)
        co_return;
    if (!saved.ok()) {
        fail(running.name, saved.error->text());
        co_return;
    }
    auto keeping = keep(saved.path, running.image);
    co_await keeping;
}

QCoro::Task<void> DownloadSaver::fromDataUrl(QString url, QString name)
{
    QPointer<DownloadSaver> self(this);
    // The address can be tens of megabytes: it is decoded, and let go of, on a worker.
    auto decoding = runOffThread([url = std::move(url)] { return decodeDataUrl(url); });
    DecodedDataUrl decoded = co_await decoding;
    if (!self) {
        // The decoded buffer can be large, so it is freed on a worker rather than on this thread.
        releaseOffThread(std::move(decoded.bytes));
        co_return;
    }
    auto saving = fromDecodedDataUrl(std::move(decoded), std::move(name));
    co_await saving;
}

QCoro::Task<void> DownloadSaver::fromDecodedDataUrl(DecodedDataUrl decoded, QString name)
{
    // A malformed address ends here without a word.
    if (decoded.ignored)
        co_return;
    if (!decoded.error.isEmpty()) {
        fail(name, decoded.error);
        co_return;
    }
    // Worked: the header "image/png;base64" gives "image/png", so a name with no extension, such
    // as "download", gets that image type's extension.
    const QString mime = decoded.header.section(QLatin1Char(';'), 0, 0);
    if (fileExtension(name).isEmpty() && mime.startsWith(QLatin1String("image/")))
        name += extensionForImageMime(mime);
    QPointer<DownloadSaver> self(this);
    auto saving = save(std::move(decoded.bytes), name, mime);
    const std::optional<QString> error = co_await saving;
    // The error is reported only while the saver still exists.
    if (error && self)
        fail(name, *error);
}

QCoro::Task<std::optional<QString>> DownloadSaver::save(QByteArray bytes, QString name,
                                                        std::optional<QString> mime)
{
    QPointer<DownloadSaver> self(this);
    // Sanitised before both the image check and file creation, so both see the name that ends up
    // on disk.
    name = safeFileName(name);
    const bool image = isImageName(name) || mime.value_or(QString()).startsWith(QLatin1String("image/"));
    const std::optional<QString> folder = downloadsDir();
    if (!folder) {
        releaseOffThread(std::move(bytes));
        co_return QStringLiteral("there is no Downloads folder");
    }

    // Creates the file empty under a free name; writeAll's ExistingOnly then writes only into that
    // file.
    const CreatedFile created = co_await createUniqueFile(*folder, name);
    if (!created.ok()) {
        releaseOffThread(std::move(bytes));
        co_return created.error->text();
    }
    // The worker writes the bytes and lets go of them.
    auto writing =
        runOffThread([path = created.path, bytes = std::move(bytes)] { return writeAll(path, bytes); });
    const QString writeError = co_await writing;
    if (!writeError.isEmpty())
        co_return writeError;
    if (!self)
        co_return std::nullopt;
    auto keeping = keep(created.path, image);
    co_await keeping;
    co_return std::nullopt;
}

std::optional<QUrl> DownloadSaver::announceUpload(QString name, const QString &mime, qint64 size,
                                                  const QByteArray &origin)
{
    // Negative sizes, sizes over 4 GiB, and an empty origin are refused with nullopt.
    if (size < 0 || size > kMaxUploadBytes || origin.isEmpty())
        return std::nullopt;
    if (fileExtension(name).isEmpty() && mime.startsWith(QLatin1String("image/")))
        name += extensionForImageMime(mime);
    const std::optional<QString> folder = downloadsDir();
    if (!folder)
        return std::nullopt;
    // The upload server is made on the first upload, as a child of the saver, and connected only
    // once.
    if (!m_uploads) {
        m_uploads = new PageUploadServer(this);
        connect(m_uploads, &PageUploadServer::finished, this, &DownloadSaver::onUploadFinished);
    }
    // Returns the address the page sends the file to; the outcome arrives later in
    // onUploadFinished.
    return m_uploads->announce(UploadSlot{*folder, safeFileName(name), mime, size, origin});
}

void DownloadSaver::onUploadFinished(const UploadOutcome &outcome)
{
    if (!outcome.error.isEmpty()) {
        fail(outcome.slot.name, outcome.error);
        return;
    }
    // The keep task is not awaited.
    keep(outcome.path,
         isImageName(outcome.slot.name) || outcome.slot.mime.startsWith(QLatin1String("image/")));
}

QCoro::Task<void> DownloadSaver::keep(QString path, bool image)
{
    // The same path can be appended twice; sessionImages filters out the repeats.
    if (image)
        m_savedImagePaths.append(path);
    auto sounding = playDownloadSound();
    co_await sounding;
}

void DownloadSaver::fail(const QString &name, const QString &reason)
{
    debugPrint(kFailed + reason);
    Q_EMIT failed(name, reason);
}

QCoro::Task<QStringList> DownloadSaver::sessionImages() const
{
    QStringList images;
    // Keeps the first-saved order, skips repeats, and drops paths that are no longer a regular
    // file, such as deleted or moved ones.
    for (const QString &path : m_savedImagePaths) {
        if (!images.contains(path) && QFileInfo(path).isFile())
            images.append(path);
    }
    co_return images;
}

} // namespace tamsu
