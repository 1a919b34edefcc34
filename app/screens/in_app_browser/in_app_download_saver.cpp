#include "screens/in_app_browser/in_app_download_saver.h"

#include "platform/debug_log.h"
#include "platform/folders.h"
#include "platform/photo_library.h"
#include "screens/in_app_browser/in_app_file_names.h"
#include "utils/file_names.h"
#include "utils/partial_file.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>
#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

namespace tamsu {

namespace {

// What the reply may hold before the network thread waits for us. Small, so that pieces reach
// the file while they are still in the processor's cache and little waits in memory; a few
// megabytes here made downloads several times slower than curl on two cores.
constexpr qint64 kReadBuffer = qint64(512) * 1024;

QString mimeOf(const QByteArray &contentType)
{
    return QString::fromLatin1(contentType.split(';').first()).trimmed();
}

// The extension of the address's last path segment ("." and letters and digits only).
QString pathExtension(const QUrl &url)
{
    static const QRegularExpression extension(QStringLiteral("\\.[A-Za-z0-9]+$"));
    const QRegularExpressionMatch match = extension.match(url.path());
    return match.hasMatch() ? match.captured() : QString();
}

// Runs on a worker: a data: address can be tens of megabytes.
InAppDownloadResult writeFile(const QString &folder, const QString &name, const QByteArray &bytes)
{
    if (!QDir().mkpath(folder))
        return InAppDownloadResult::failure(QStringLiteral("Cannot create the folder ") + folder);
    const QString path = QDir(folder).filePath(name);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return InAppDownloadResult::failure(file.errorString() + QStringLiteral(", path = '") + path + u'\'');
    return {path, {}, {}};
}

// One GET, written to its file as the bytes arrive.
class StreamedDownload : public QObject {
    Q_OBJECT
public:
    StreamedDownload(QNetworkReply *reply, QUrl url, QString folder)
        : m_reply(reply)
        , m_url(std::move(url))
        , m_folder(std::move(folder))
    {
        m_reply->setParent(this);
        m_reply->setReadBufferSize(kReadBuffer);
        connect(reply, &QNetworkReply::readyRead, this, &StreamedDownload::readAvailable);
        connect(reply, &QNetworkReply::finished, this, &StreamedDownload::end);
    }

    void cancel() { finish(InAppDownloadResult::failure(QStringLiteral("the download was cancelled"))); }

Q_SIGNALS:
    void finished(const tamsu::InAppDownloadResult &result);

private:
    // Opens the file once the answer's status and type are known; false when the answer
    // ends the download instead.
    bool openFile()
    {
        if (m_file.isOpen())
            return true;
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid()) {
            finish(InAppDownloadResult::failure(m_reply->errorString()));
            return false;
        }
        if (status.toInt() != 200) {
            finish(InAppDownloadResult::failure(QStringLiteral("Download failed with status: ") +
                                                QString::number(status.toInt())));
            return false;
        }
        QString extension;
        if (m_reply->hasRawHeader("content-type")) {
            m_mimeType = mimeOf(m_reply->rawHeader("content-type"));
            extension = inAppExtensionForMimeType(m_mimeType);
        } else {
            m_mimeType = QStringLiteral("application/octet-stream");
        }
        if (extension.isEmpty())
            extension = pathExtension(m_url);
        if (!QDir().mkpath(m_folder)) {
            finish(InAppDownloadResult::failure(QStringLiteral("Cannot create the folder ") + m_folder));
            return false;
        }
        // Written under a hidden name and renamed once whole, so that the folder never shows a
        // partial file. Not forced to disk: the user may open it at once, nothing more.
        const QString name = inAppFileName(extension);
        m_target = QDir(m_folder).filePath(name);
        if (const std::optional<FileError> error = m_file.create(m_folder, name)) {
            finish(InAppDownloadResult::failure(error->text()));
            return false;
        }
        return true;
    }

    void readAvailable()
    {
        if (m_done || !openFile())
            return;
        while (m_reply->bytesAvailable() > 0) {
            // What has arrived, at its size: read(n) would allocate n bytes on every call.
            const QByteArray chunk = m_reply->readAll();
            if (const std::optional<FileError> error = m_file.write(chunk)) {
                finish(InAppDownloadResult::failure(error->message));
                return;
            }
        }
    }

    void end()
    {
        if (m_done)
            return;
        // A transport error after a good status is a body that broke off: no whole file.
        if (m_reply->error() != QNetworkReply::NoError &&
            m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200) {
            finish(InAppDownloadResult::failure(m_reply->errorString()));
            return;
        }
        readAvailable();
        if (m_done)
            return;
        if (const std::optional<FileError> error = m_file.commitAs(m_target, false)) {
            finish(InAppDownloadResult::failure(error->text()));
            return;
        }
        finish({m_target, m_mimeType, {}});
    }

    void finish(const InAppDownloadResult &result)
    {
        if (m_done)
            return;
        m_done = true;
        m_file.discard(); // no partial file stays behind
        m_reply->disconnect(this);
        m_reply->abort();
        Q_EMIT finished(result);
    }

    QNetworkReply *m_reply;
    QUrl m_url;
    QString m_folder;
    QString m_mimeType;
    PartialFile m_file;
    QString m_target;
    bool m_done = false;
};

// One StreamedDownload with a network client of its own, on the thread it is moved to.
class DownloadWorker : public QObject {
    Q_OBJECT
public:
    void start(const QNetworkRequest &request, const QString &folder)
    {
        auto *network = new QNetworkAccessManager(this);
        m_download = new StreamedDownload(network->get(request), request.url(), folder);
        m_download->setParent(this);
        connect(m_download, &StreamedDownload::finished, this, &DownloadWorker::finished);
    }
    void cancel()
    {
        if (m_download)
            m_download->cancel();
    }

Q_SIGNALS:
    void finished(const tamsu::InAppDownloadResult &result);

private:
    StreamedDownload *m_download = nullptr;
};

// Runs a download on a thread of its own, so that neither the network nor the disk holds up
// the UI thread. Lives on the UI thread and reports there.
class DownloadOnThread : public QObject {
    Q_OBJECT
public:
    DownloadOnThread(const QNetworkRequest &request, const QString &folder)
        : m_thread(new QThread)
        , m_worker(new DownloadWorker)
    {
        connect(m_worker, &DownloadWorker::finished, this, &DownloadOnThread::finished);
        m_worker->moveToThread(m_thread);
        connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
        connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
        m_thread->start();
        QMetaObject::invokeMethod(
            m_worker, [worker = m_worker, request, folder] { worker->start(request, folder); },
            Qt::QueuedConnection);
    }
    ~DownloadOnThread() override
    {
        // The worker and its thread go once it has stopped; nothing here waits for that.
        cancel();
        m_thread->quit();
    }

    void cancel() { QMetaObject::invokeMethod(m_worker, &DownloadWorker::cancel, Qt::QueuedConnection); }

Q_SIGNALS:
    void finished(const tamsu::InAppDownloadResult &result);

private:
    QThread *m_thread;
    DownloadWorker *m_worker;
};

} // namespace

DecodedDataAddress decodeDataAddress(const QString &address)
{
    DecodedDataAddress decoded;
    const auto fail = [&decoded](const QString &cause) {
        decoded.cause = cause;
        decoded.error = QStringLiteral("Failed to parse data URL: ") + cause;
        return decoded;
    };
    const qsizetype comma = address.indexOf(u',');
    if (comma < 0)
        return fail(QStringLiteral("Invalid data URL: missing comma"));
    QString header = address.mid(5, comma - 5);
    header.remove(QLatin1String(";base64"));
    decoded.mimeType = header.section(u';', 0, 0);
    if (decoded.mimeType.isEmpty())
        decoded.mimeType = QStringLiteral("application/octet-stream");

    QByteArray payload;
    payload.reserve(address.size() - comma - 1);
    for (qsizetype i = comma + 1; i < address.size(); ++i) {
        const QChar c = address.at(i);
        if (c.isSpace())
            continue;
        if (c.unicode() > 0x7f)
            return fail(QStringLiteral("Invalid character in Base64 text"));
        payload.append(char(c.unicode()));
    }
    auto bytes = QByteArray::fromBase64Encoding(payload, QByteArray::AbortOnBase64DecodingErrors);
    if (!bytes)
        return fail(QStringLiteral("Invalid Base64 text"));
    decoded.bytes = std::move(*bytes);
    return decoded;
}

namespace {

// Saver downloads in flight, cancelled when their saver goes, so that none waits forever.
QHash<const InAppDownloadSaver *, QList<QPointer<DownloadOnThread>>> &inFlight()
{
    static QHash<const InAppDownloadSaver *, QList<QPointer<DownloadOnThread>>> s_inFlight;
    return s_inFlight;
}

} // namespace

InAppDownloadSaver::InAppDownloadSaver(QObject *parent)
    : QObject(parent)
{
}

InAppDownloadSaver::~InAppDownloadSaver()
{
    for (const QPointer<DownloadOnThread> &download : inFlight().take(this)) {
        if (download)
            download->cancel();
    }
}

std::optional<QString> InAppDownloadSaver::folder()
{
    const std::optional<QString> documents = Folders::instance().documents();
    if (!documents)
        return std::nullopt;
    return *documents + QStringLiteral("/Tamsu");
}

QCoro::Task<InAppDownloadResult> InAppDownloadSaver::saveDataAddress(QString address)
{
    QPointer<InAppDownloadSaver> self(this);
    const std::optional<QString> target = folder();
    if (!target)
        co_return InAppDownloadResult::failure(QStringLiteral("No documents folder on this computer"));
    auto decoding = QtConcurrent::run(decodeDataAddress, address);
    DecodedDataAddress decoded = co_await decoding;
    if (!decoded.error.isEmpty()) {
        debugPrint(QStringLiteral("Error parsing data URL: ") + decoded.cause + QStringLiteral(", url: ") +
                   address.left(100));
        co_return InAppDownloadResult::failure(decoded.error);
    }
    address = QString(); // tens of megabytes, no longer needed
    const QString name = inAppFileName(inAppExtensionForMimeType(decoded.mimeType));
    auto writing = QtConcurrent::run(writeFile, *target, name, decoded.bytes);
    InAppDownloadResult saved = co_await writing;
    if (!saved.ok() || !self)
        co_return saved;
    saved.mimeType = decoded.mimeType;
    co_return co_await addToAlbum(std::move(saved));
}

QCoro::Task<InAppDownloadResult> InAppDownloadSaver::saveFromWeb(QUrl url)
{
    QPointer<InAppDownloadSaver> self(this);
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        co_return InAppDownloadResult::failure(QStringLiteral("Unsupported address scheme: ") + url.scheme());
    const std::optional<QString> target = folder();
    if (!target)
        co_return InAppDownloadResult::failure(QStringLiteral("No documents folder on this computer"));

    QNetworkRequest request(url);
    // The client's own request: no cookies go out, none are kept.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setTransferTimeout(static_cast<int>(m_inactivityTimeout.count()));
    DownloadOnThread download(request, *target);
    inFlight()[this].append(&download);
    auto done = qCoro(&download, &DownloadOnThread::finished);
    const std::optional<InAppDownloadResult> result = co_await done;
    if (!self)
        co_return InAppDownloadResult::failure(QStringLiteral("the download was cancelled"));
    inFlight()[this].removeAll(&download);
    if (!result || !result->ok())
        co_return result.value_or(InAppDownloadResult::failure(QStringLiteral("the download ended")));
    co_return co_await addToAlbum(*result);
}

QCoro::Task<InAppDownloadResult> InAppDownloadSaver::addToAlbum(InAppDownloadResult saved)
{
    if (!saved.mimeType.startsWith(QLatin1String("image/")))
        co_return saved;
    const QString album = albumName();
    if (const std::optional<QString> error = co_await PhotoLibrary::saveImage(saved.path, album))
        co_return InAppDownloadResult::failure(
            QStringLiteral("Could not add the image to the photo library: ") + *error);
    co_return saved;
}

} // namespace tamsu

#include "in_app_download_saver.moc"
