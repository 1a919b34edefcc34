/*
 * Carries a page's share requests from its script handlers to the platform share sheet.
 * handleShare and handleShareMultiple normalise the JSON arguments and start shareMultipleFiles,
 * which turns each item into a file in the temporary folder. Data addresses are parsed and written
 * on a worker thread; http addresses are fetched through the shared network manager, then written
 * on a worker thread. Progress lives in m_isSharing and m_shareStatus, announced through changed,
 * and the outcome goes out through snackRequested. m_isSharing lets one share run at a time.
 */
#include "screens/in_app_browser/in_app_share_bridge.h"

#include "platform/debug_log.h"
#include "platform/folders.h"
#include "screens/in_app_browser/in_app_file_names.h"
#include "utils/clock.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroNetworkReply>

#include <stdexcept>

namespace tamsu {

namespace {

using PageJson = nlohmann::json;

const QString kDefaultSubject = QStringLiteral("Shared from Tamsu Studio");
const QString kFallbackMime = QStringLiteral("image/jpeg");

QString asText(const PageJson &value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    // Anything that is not text becomes its compact JSON form; for example, the number 5 gives
    // "5".
    return QString::fromStdString(value.dump(-1, ' ', false, PageJson::error_handler_t::replace));
}

// The caption: the second argument as text when it is there and not null.
std::optional<QString> captionOf(const PageJson &arguments)
{
    // A one-element array or a null second element gives no caption, and shareMultipleFiles then
    // uses kDefaultSubject as the subject.
    if (arguments.size() < 2 || arguments[1].is_null())
        return std::nullopt;
    return asText(arguments[1]);
}

// Writes one prepared file into the folder; the error text when that failed.
struct Written {
    QString path;
    QString error;
};

Written writeFile(const QString &folder, const QByteArray &bytes, const QString &mimeType, int index)
{
    QString extension = inAppExtensionForMimeType(mimeType);
    // Unknown MIME types are written as .jpg; for example, application/octet-stream gives
    // tamsu_..._1.jpg.
    if (extension.isEmpty())
        extension = QStringLiteral(".jpg");
    if (!QDir().mkpath(folder))
        return {{}, QStringLiteral("cannot create the folder ") + folder};
    const QString path = QDir(folder).filePath(inAppFileName(extension, index));
    // QSaveFile writes to a temporary file and renames it only on commit, so a failed write leaves
    // nothing at path.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return {{}, QStringLiteral("cannot write ") + path + QStringLiteral(": ") + file.errorString()};
    return {path, {}};
}

// A data address, decoded and written in a worker: it may be large.
struct PreparedData {
    bool matched = false;
    QString mimeType;
    Written written;
};

PreparedData prepareData(const QString &address, const QString &folder, int index)
{
    PreparedData prepared;
    const std::optional<InAppShareBridge::DataAddress> data = InAppShareBridge::parseDataAddress(address);
    // matched stays false for an address the pattern rejects, and the caller skips it. A matched
    // address whose Base64 fails to decode is an error that ends the share.
    if (!data)
        return prepared;
    prepared.matched = true;
    prepared.mimeType = data->mimeType;
    if (!data->bytes) {
        prepared.written.error = QStringLiteral("the file's Base64 text cannot be decoded");
        return prepared;
    }
    prepared.written = writeFile(folder, *data->bytes, prepared.mimeType, index);
    return prepared;
}

} // namespace

struct InAppShareBridge::Fetched {
    // Nothing when the request failed without an answer.
    std::optional<int> status;
    QByteArray body;
    QString mimeType;
    QString error;
};

std::optional<InAppShareBridge::DataAddress> InAppShareBridge::parseDataAddress(const QString &address)
{
    // Group 1 is the type, holding neither ';' nor ','. ";base64" is optional and swallowed, and
    // group 2 runs to the true end (\z). '.' does not cross line ends, so a payload with a newline
    // does not match. For example, "data:,QUJD" gives image/jpeg and the bytes ABC.
    static const QRegularExpression kDataAddress(QStringLiteral("^data:([^;,]+)?(?:;base64)?,(.*)\\z"));
    const QRegularExpressionMatch match = kDataAddress.match(address);
    if (!match.hasMatch())
        return std::nullopt;
    DataAddress data;
    data.mimeType = match.captured(1).isEmpty() ? kFallbackMime : match.captured(1);
    // The payload is decoded as Base64 even without ";base64". AbortOnBase64DecodingErrors makes a
    // bad character fail the decode rather than be skipped, which leaves bytes empty.
    const auto decoded =
        QByteArray::fromBase64Encoding(match.captured(2).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (decoded)
        data.bytes = *decoded;
    return data;
}

InAppShareBridge::InAppShareBridge(ShareSheetFunction sheet, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_sheet(std::move(sheet))
    , m_clock(clock)
    , m_network(std::make_shared<QNetworkAccessManager>())
{
}

PageJson InAppShareBridge::handleShare(const PageJson &arguments)
{
    // Arguments that are not an array, or are empty, are ignored; the page always receives null.
    if (!arguments.is_array() || arguments.empty())
        return nullptr;
    shareFile(asText(arguments[0]), captionOf(arguments));
    return nullptr;
}

PageJson InAppShareBridge::handleShareMultiple(const PageJson &arguments)
{
    if (!arguments.is_array() || arguments.empty())
        return nullptr;
    // A first argument that is not an array is shared as one file, so shareMultipleHandler also
    // accepts a single address.
    if (!arguments[0].is_array()) {
        shareFile(asText(arguments[0]), captionOf(arguments));
        return nullptr;
    }
    QStringList items;
    for (const PageJson &item : arguments[0])
        items << asText(item);
    shareMultipleFiles(std::move(items), captionOf(arguments));
    return nullptr;
}

QCoro::Task<void> InAppShareBridge::shareFile(QString address, std::optional<QString> caption)
{
    // The address is wrapped in a one-item list; this coroutine only waits for that share to
    // complete.
    auto share = shareMultipleFiles({std::move(address)}, std::move(caption));
    co_await share;
}

QCoro::Task<void> InAppShareBridge::shareMultipleFiles(QStringList items, std::optional<QString> caption)
{
    // A request that arrives while a share runs is dropped, not queued.
    if (m_isSharing) {
        debugPrint(QStringLiteral("Share already in progress, ignoring request"));
        co_return;
    }
    // self turns null if the bridge is destroyed during an await. Each resumption checks it and
    // returns without touching any member.
    QPointer<InAppShareBridge> self(this);
    m_isSharing = true;
    setStatus(QStringLiteral("Preparing ") + QString::number(items.size()) + QStringLiteral(" file(s)..."));

    QString failure;
    try {
        // Falls back to the system temporary path when the platform names no temporary folder.
        const QString folder = Folders::instance().temporary().value_or(QDir::tempPath());
        QList<ShareFile> prepared;
        for (int i = 0; i < items.size(); ++i) {
            setStatus(QStringLiteral("Processing file ") + QString::number(i + 1) + QStringLiteral(" of ") +
                      QString::number(items.size()) + QStringLiteral("..."));
            const QString &item = items.at(i);
            const QString number = QString::number(i + 1);
            if (item.startsWith(QLatin1String("data:"))) {
                // Decoding and writing run on a worker so that a large data address does not block
                // the event loop. Passing i keeps the name's _<n> suffix in step with the item's
                // position.
                auto job = QtConcurrent::run(prepareData, item, folder, i);
                const PreparedData data = co_await job;
                if (!self)
                    co_return;
                // An address that does not parse and a non-200 answer are only logged and skipped.
                // A decode or write failure, or a fetch with no usable answer, throws and ends the
                // whole share. For example, [bad data, good http] still shares one file.
                if (!data.matched) {
                    debugPrint(QStringLiteral("Invalid data URL format for file #") + number +
                               QStringLiteral(", skipping"));
                    continue;
                }
                if (!data.written.error.isEmpty())
                    throw std::runtime_error(data.written.error.toStdString());
                prepared.append({data.written.path, data.mimeType});
            } else if (item.startsWith(QLatin1String("http"))) {
                auto request = fetch(item);
                const Fetched fetched = co_await request;
                if (!self)
                    co_return;
                // No status means either no answer or a 200 answer that broke off (see fetch);
                // both end the share.
                if (!fetched.status)
                    throw std::runtime_error(fetched.error.toStdString());
                if (*fetched.status != 200) {
                    debugPrint(QStringLiteral("Failed to fetch file #") + number +
                               QStringLiteral(", skipping"));
                    continue;
                }
                auto job = QtConcurrent::run(writeFile, folder, fetched.body, fetched.mimeType, i);
                const Written written = co_await job;
                if (!self)
                    co_return;
                if (!written.error.isEmpty())
                    throw std::runtime_error(written.error.toStdString());
                prepared.append({written.path, fetched.mimeType});
            } else {
                debugPrint(QStringLiteral("Unsupported URL format for file #") + number +
                           QStringLiteral(", skipping"));
            }
        }
        // When every item was skipped, the snack bar reads "Share failed: No valid files to
        // share".
        if (prepared.isEmpty())
            throw std::runtime_error("No valid files to share");

        setStatus(QStringLiteral("Opening share dialog..."));
        // The wait runs on the injected Clock and keeps "Opening share dialog..." on screen for
        // kSheetDelay before the sheet opens.
        co_await sleepFor(m_clock, kSheetDelay);
        if (!self)
            co_return;

        const int count = int(prepared.size());
        // The second field gets the caption, or kDefaultSubject when there is none; the third gets
        // the caption exactly as given, possibly nothing.
        ShareRequest request{std::move(prepared), caption ? caption : std::optional(kDefaultSubject),
                             caption};
        auto sheet = m_sheet(std::move(request));
        const ShareResult result = co_await sheet;
        if (!self)
            co_return;
        // Only success shows a snack bar and dismissed is only logged; any other result ends the
        // share with neither.
        if (result == ShareResult::success) {
            Q_EMIT snackRequested(InAppSnack{true,
                                             QStringLiteral("Shared ") + QString::number(count) +
                                                 QStringLiteral(" file(s) successfully!"),
                                             std::chrono::milliseconds(2000)});
        } else if (result == ShareResult::dismissed) {
            debugPrint(QStringLiteral("Share was dismissed by user"));
        }
    } catch (const std::exception &error) {
        // The message is kept in failure and reported after the try block, through the log and a
        // red snack bar.
        failure = QString::fromUtf8(error.what());
    }
    if (!failure.isEmpty()) {
        // The coroutine has no stack trace to give; the error says what failed.
        debugPrint(QStringLiteral("Share error: ") + failure);
        Q_EMIT snackRequested(
            InAppSnack{false, QStringLiteral("Share failed: ") + failure, std::chrono::milliseconds(3000)});
    }
    // Reached after success and after a caught failure, but not after an early return on
    // destruction. Clearing the flag lets the next share start.
    m_isSharing = false;
    m_shareStatus.reset();
    Q_EMIT changed();
}

void InAppShareBridge::setStatus(const QString &status)
{
    // Every step announces changed so that the overlay's text follows the progress.
    m_shareStatus = status;
    Q_EMIT changed();
}

QCoro::Task<InAppShareBridge::Fetched> InAppShareBridge::fetch(QString address)
{
    QNetworkRequest request{QUrl(address)};
    // A server that stops sending ends the share instead of holding it open for good.
    request.setTransferTimeout(int(kFetchTimeout.count()));
    // The local copy of the shared pointer keeps the manager alive until this coroutine ends. The
    // unique_ptr deletes the reply on every exit path.
    const std::shared_ptr<QNetworkAccessManager> network = m_network;
    const std::unique_ptr<QNetworkReply> reply(network->get(request));
    QNetworkReply *pending = reply.get();
    co_await pending;
    Fetched fetched;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No HTTP status means no answer arrived, as with a refused connection or the transfer
    // timeout. status then stays empty and error carries the reason.
    if (!status.isValid()) {
        fetched.error = reply->errorString();
        co_return fetched;
    }
    fetched.status = status.toInt();
    if (*fetched.status == 200 && reply->error() != QNetworkReply::NoError) {
        // The answer broke off: what arrived is no whole file.
        fetched.status.reset();
        fetched.error = reply->errorString();
        co_return fetched;
    }
    fetched.body = reply->readAll();
    const QString contentType = QString::fromLatin1(reply->rawHeader("content-type"));
    // Only the part before any ';' is kept, so "image/png; charset=x" gives image/png, and a
    // missing header gives image/jpeg. Non-200 answers also get here with their body, which the
    // caller skips.
    fetched.mimeType = contentType.isEmpty() ? kFallbackMime : contentType.section(u';', 0, 0).trimmed();
    co_return fetched;
}

} // namespace tamsu
