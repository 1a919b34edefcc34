#include "studio/web/download_saver.h"

#include "engine/method_channel.h"
#include "net/http_file_get.h"
#include "platform/debug_log.h"
#include "platform/folders.h"
#include "studio/web/data_url.h"
#include "utils/file_names.h"
#include "utils/off_thread.h"

#include <QCoro/QCoroSignal>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QNetworkCookie>
#include <QPointer>
#include <QTimer>

#include <unistd.h>

namespace tamsu {

namespace {

const QString kFailed = QStringLiteral("[TAMSU] download failed: ");
// The studio's web views present themselves with this text too.
constexpr char kUserAgent[] = "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, "
                              "like Gecko) Version/17.5 Safari/605.1.15";
constexpr int kMaxRedirects = 20;
// The largest file a page may hand over in one piece.
constexpr qint64 kMaxUploadBytes = qint64(4) * 1024 * 1024 * 1024;

// Runs on a worker. The file was created empty by createUniqueFile; ExistingOnly keeps
// this from creating anything new.
QString writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::ExistingOnly) || file.write(bytes) != bytes.size() ||
        !file.flush())
        return FileError{file.errorString(), path}.text();
    if (::fsync(file.handle()) != 0)
        return FileError{QStringLiteral("Could not flush the file to disk"), path}.text();
    return {};
}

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

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

} // namespace

DownloadSaver::DownloadSaver(const CookieSource *cookies, QObject *parent)
    : QObject(parent)
    , m_cookies(cookies)
{
}

DownloadSaver::~DownloadSaver()
{
    // Each ends with its partial file removed; the waiting download then sees the saver gone.
    for (const QPointer<BackgroundFileGet> &get : std::as_const(m_inFlight)) {
        if (get)
            get->abort(QStringLiteral("the studio closed"));
    }
}

QCoro::Task<void> DownloadSaver::fromRequest(DownloadRequest request)
{
    const QString address = request.url.toString(QUrl::FullyEncoded);
    if (address.startsWith(QLatin1String("data:"))) {
        auto saving = fromDataUrl(address, request.suggestedFilename.value_or(QStringLiteral("download")));
        co_await saving;
        co_return;
    }
    if (!address.startsWith(QLatin1String("http://")) && !address.startsWith(QLatin1String("https://")))
        co_return;

    QString name = request.suggestedFilename.value_or(QString());
    if (name.isEmpty())
        name = request.url.path(QUrl::FullyDecoded).section(QLatin1Char('/'), -1);
    if (name.isEmpty())
        name = QStringLiteral("download");
    name = safeFileName(name);
    // The body goes to its folder as it arrives, so the folder is known before it is asked for.
    const std::optional<QString> folder = downloadsDir();
    if (!folder)
        co_return;

    QPointer<DownloadSaver> self(this);
    const HttpFileAnswer answer = co_await fetch(request.url, *folder, name);
    if (!self)
        co_return;
    if (!answer.error.isEmpty()) {
        debugPrint(kFailed + answer.error);
        co_return;
    }
    if (answer.status < 200 || answer.status > 299)
        co_return;
    const bool image =
        isImageName(name) || answer.contentType.value_or(QString()).startsWith(QLatin1String("image/"));
    auto keeping = keep(answer.path, image);
    co_await keeping;
}

QCoro::Task<void> DownloadSaver::fromDataUrl(QString url, QString name)
{
    QPointer<DownloadSaver> self(this);
    // The address can be tens of megabytes: it is decoded, and let go of, on a worker.
    auto decoding = runOffThread([url = std::move(url)] { return decodeDataUrl(url); });
    DecodedDataUrl decoded = co_await decoding;
    if (!self) {
        releaseOffThread(std::move(decoded.bytes));
        co_return;
    }
    auto saving = fromDecodedDataUrl(std::move(decoded), std::move(name));
    co_await saving;
}

QCoro::Task<void> DownloadSaver::fromDecodedDataUrl(DecodedDataUrl decoded, QString name)
{
    if (decoded.ignored)
        co_return;
    if (!decoded.error.isEmpty()) {
        debugPrint(kFailed + decoded.error);
        co_return;
    }
    const QString mime = decoded.header.section(QLatin1Char(';'), 0, 0);
    if (fileExtension(name).isEmpty() && mime.startsWith(QLatin1String("image/")))
        name += extensionForImageMime(mime);
    auto saving = save(std::move(decoded.bytes), name, mime);
    if (const std::optional<QString> error = co_await saving)
        debugPrint(kFailed + *error);
}

QCoro::Task<std::optional<QString>> DownloadSaver::save(QByteArray bytes, QString name,
                                                        std::optional<QString> mime)
{
    QPointer<DownloadSaver> self(this);
    name = safeFileName(name);
    const bool image = isImageName(name) || mime.value_or(QString()).startsWith(QLatin1String("image/"));
    const std::optional<QString> folder = downloadsDir();
    if (!folder) {
        releaseOffThread(std::move(bytes));
        co_return std::nullopt;
    }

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
    if (size < 0 || size > kMaxUploadBytes || origin.isEmpty())
        return std::nullopt;
    if (fileExtension(name).isEmpty() && mime.startsWith(QLatin1String("image/")))
        name += extensionForImageMime(mime);
    const std::optional<QString> folder = downloadsDir();
    if (!folder)
        return std::nullopt;
    if (!m_uploads) {
        m_uploads = new PageUploadServer(this);
        connect(m_uploads, &PageUploadServer::finished, this, &DownloadSaver::onUploadFinished);
    }
    return m_uploads->announce(UploadSlot{*folder, safeFileName(name), mime, size, origin});
}

void DownloadSaver::onUploadFinished(const UploadOutcome &outcome)
{
    if (!outcome.error.isEmpty()) {
        debugPrint(kFailed + outcome.error);
        return;
    }
    keep(outcome.path,
         isImageName(outcome.slot.name) || outcome.slot.mime.startsWith(QLatin1String("image/")));
}

QCoro::Task<void> DownloadSaver::keep(QString path, bool image)
{
    if (image)
        m_savedImagePaths.append(path);
    auto sounding = playDownloadSound();
    co_await sounding;
}

QCoro::Task<QStringList> DownloadSaver::sessionImages() const
{
    QStringList images;
    for (const QString &path : m_savedImagePaths) {
        if (!images.contains(path) && QFileInfo(path).isFile())
            images.append(path);
    }
    co_return images;
}

QByteArray DownloadSaver::cookieHeader(const QUrl &url) const
{
    if (!m_cookies)
        return {};
    QByteArrayList pairs;
    for (const QNetworkCookie &cookie : m_cookies->cookiesFor(url)) {
        const QByteArray pair = cookie.name() + '=' + cookie.value();
        // A line break would end the header field and start another.
        if (!pair.contains('\r') && !pair.contains('\n'))
            pairs.append(pair);
    }
    return pairs.join("; ");
}

// A GET that follows redirects itself, so that every hop carries the cookies the store
// holds for that hop's address and never those of the address before it. Each hop is read
// by HttpGet, which knows when a body broke off (Qt's HTTP stack does not always say), on a
// thread of its own that streams a successful body into its file.
QCoro::Task<HttpFileAnswer> DownloadSaver::fetch(QUrl url, QString folder, QString name)
{
    QPointer<DownloadSaver> self(this);
    const QDeadlineTimer deadline(m_requestTimeout);
    const QString timeoutText = QStringLiteral("the download did not complete within %1 s")
                                    .arg(std::chrono::duration<double>(m_requestTimeout).count());
    const auto failure = [](QString why) {
        HttpFileAnswer answer;
        answer.error = std::move(why);
        return answer;
    };

    for (int hop = 0; hop <= kMaxRedirects; ++hop) {
        QByteArrayList fields{QByteArray("User-Agent: ") + kUserAgent};
        if (const QByteArray cookies = cookieHeader(url); !cookies.isEmpty())
            fields.append("Cookie: " + cookies);
        BackgroundFileGet get(url, fields, folder, name);
        m_inFlight.append(&get);
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &get, [&get, timeoutText] { get.abort(timeoutText); });
        timer.start(std::max<qint64>(0, deadline.remainingTime()));
        auto finished = qCoro(&get, &BackgroundFileGet::finished);
        get.start();
        const std::optional<HttpFileAnswer> reply = co_await finished;
        timer.stop();

        if (!self)
            co_return failure(QStringLiteral("the studio closed"));
        m_inFlight.removeAll(&get);
        if (!reply)
            co_return failure(QStringLiteral("the download ended"));
        // No status, or a success whose body broke off: no whole file. (A failure status
        // ends the download the same way, whatever its body.)
        const int code = reply->status;
        if (code == 0 || (!reply->error.isEmpty() && code >= 200 && code <= 299))
            co_return failure(reply->error);
        if (isRedirect(code) && !reply->location.isEmpty()) {
            const QUrl next = url.resolved(QUrl::fromEncoded(reply->location));
            if (next.scheme() != QLatin1String("http") && next.scheme() != QLatin1String("https"))
                co_return failure(QStringLiteral("redirect to an unsupported address: ") + next.toString());
            url = next;
            continue;
        }
        co_return *reply;
    }
    co_return failure(QStringLiteral("too many redirects"));
}

} // namespace tamsu
