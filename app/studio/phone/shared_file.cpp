/*
 * Turns page images, downloaded files and picked files into SharedFile records ready to offer.
 * Each source is first read into a raw name, mime and bytes: data: addresses are Base64-decoded on
 * a worker, http(s) addresses are fetched with a time limit, and files are read whole on a worker.
 * finish() then hashes all the bytes on a worker into short ids, drops later duplicates of an id
 * and marks every record selected. Sources are awaited one after another, so record order follows
 * input order, and anything unusable is skipped rather than failing the call.
 */
#include "studio/phone/shared_file.h"

#include "utils/file_names.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroNetworkReply>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

namespace tamsu {

namespace {

// Sixteen hex characters, the first 64 bits of the SHA-1.
constexpr qsizetype kIdLength = 16;

// A record before hashing.
struct Raw {
    QString name;
    QString mime;
    QByteArray bytes;
};

QString two(int number)
{
    // Pads to two digits: 7 becomes "07".
    return QString::number(number).rightJustified(2, QLatin1Char('0'));
}

// YYYYMMDD-HHMMSS for a four-digit year.
QString stampOf(const QDateTime &time)
{
    const QDate date = time.date();
    const QTime clock = time.time();
    return QString::number(date.year()) + two(date.month()) + two(date.day()) + QLatin1Char('-') +
           two(clock.hour()) + two(clock.minute()) + two(clock.second());
}

// Runs on a worker.
QStringList hashAll(const QList<QByteArray> &arrays)
{
    QStringList ids;
    ids.reserve(arrays.size());
    // One id per array, in order, so ids.at(i) belongs to raws.at(i) in finish().
    for (const QByteArray &bytes : arrays)
        ids << QString::fromLatin1(
            QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().left(kIdLength));
    return ids;
}

// Runs on a worker.
std::optional<QByteArray> decodeBase64(const QString &text)
{
    // With AbortOnBase64DecodingErrors any invalid character gives nothing rather than partly
    // decoded bytes.
    auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return std::move(*decoded);
}

// Runs on a worker: a picked file can be hundreds of megabytes.
std::optional<QByteArray> readWhole(const QString &path)
{
    QFile file(path);
    // Directories are refused before opening; an empty file still yields empty bytes, not nothing.
    if (QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    // A read error after a successful open also gives nothing, so partial contents are never
    // returned.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

// Takes the path by value because it is used across the await.
QCoro::Task<std::optional<QByteArray>> readInBackground(QString path)
{
    auto reading = QtConcurrent::run(readWhole, path);
    co_return co_await reading;
}

// A path's last "/"-separated segment, as it stands and with its percent escapes decoded
// (nothing when an escape is malformed).
struct Segment {
    QString raw;
    std::optional<QString> decoded;
};

Segment lastSegment(const QString &path)
{
    Segment segment;
    // With no slash, lastIndexOf gives -1 and the whole path is the segment; a trailing slash
    // gives an empty one.
    segment.raw = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    if (const std::optional<QByteArray> bytes = decodePercentEscapes(segment.raw))
        segment.decoded = QString::fromUtf8(*bytes);
    return segment;
}

struct Fetched {
    QString mime;
    QByteArray bytes;
};

QCoro::Task<std::optional<Fetched>> fetchImage(QNetworkAccessManager &network, QString src, Clock &clock,
                                               std::chrono::milliseconds timeout)
{
    // The deleter calls deleteLater, so the reply is released on every return path, including the
    // early ones.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(
        network.get(QNetworkRequest(QUrl(src))), [](QNetworkReply *r) { r->deleteLater(); });
    QPointer<QNetworkReply> guard(reply.get());
    // When the timeout passes first, the reply is aborted, which finishes it with an error and so
    // ends in nothing below; the guard covers a reply already gone.
    const std::unique_ptr<Clock::Timer> limit = clock.start(timeout, [guard] {
        if (guard)
            guard->abort();
    });
    auto finishing = qCoro(reply.get()).waitForFinished();
    co_await finishing;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A missing HTTP status reads as 0 and is rejected along with everything outside 200-299.
    if (status < 200 || status > 299 || reply->error() != QNetworkReply::NoError)
        co_return std::nullopt;
    QString type = QString::fromLatin1(reply->rawHeader("content-type"));
    // An answer without a content type is taken as JPEG.
    if (!reply->hasRawHeader("content-type"))
        type = QStringLiteral("image/jpeg");
    // Parameters are cut off: "image/png; charset=x" gives "image/png".
    const QString mime = type.section(QLatin1Char(';'), 0, 0).trimmed();
    if (!mime.startsWith(QLatin1String("image/")))
        co_return std::nullopt;
    co_return Fetched{mime, reply->readAll()};
}

QCoro::Task<std::optional<Fetched>> pageImage(const nlohmann::json &item, QNetworkAccessManager &network,
                                              Clock &clock, std::chrono::milliseconds timeout)
{
    // Anything other than an object with a string "src" is skipped.
    if (!item.is_object() || !item.contains("src") || !item["src"].is_string())
        co_return std::nullopt;
    const QString src = QString::fromStdString(item["src"].get<std::string>());
    if (src.startsWith(QLatin1String("data:"))) {
        const qsizetype comma = src.indexOf(QLatin1Char(','));
        if (comma < 0)
            co_return std::nullopt;
        // For "data:image/png;base64,AAAA" the header between the five-character "data:" and the
        // comma is "image/png;base64", and the mime becomes "image/png".
        const QString header = src.mid(5, comma - 5);
        // Only Base64 data addresses are used; any other data address is skipped.
        if (!header.endsWith(QLatin1String(";base64")))
            co_return std::nullopt;
        auto decoding = QtConcurrent::run(decodeBase64, src.mid(comma + 1));
        const std::optional<QByteArray> bytes = co_await decoding;
        if (!bytes)
            co_return std::nullopt;
        co_return Fetched{header.section(QLatin1Char(';'), 0, 0), *bytes};
    }
    if (src.startsWith(QLatin1String("http://")) || src.startsWith(QLatin1String("https://"))) {
        auto fetching = fetchImage(network, src, clock, timeout);
        co_return co_await fetching;
    }
    // Other schemes give nothing.
    co_return std::nullopt;
}

QCoro::Task<SharedFiles> finish(QList<Raw> raws)
{
    // No records: no worker is started.
    if (raws.isEmpty())
        co_return SharedFiles();
    QList<QByteArray> arrays;
    arrays.reserve(raws.size());
    for (const Raw &raw : std::as_const(raws))
        arrays << raw.bytes;
    auto hashing = QtConcurrent::run(hashAll, arrays);
    const QStringList ids = co_await hashing;
    SharedFiles files;
    QSet<QString> seen;
    for (qsizetype i = 0; i < raws.size(); ++i) {
        // Later records with an id already seen are dropped, so the first copy keeps its name and
        // mime.
        if (seen.contains(ids.at(i)))
            continue;
        seen.insert(ids.at(i));
        files << std::make_shared<SharedFile>(
            SharedFile{raws.at(i).name, raws.at(i).mime, raws.at(i).bytes, ids.at(i), true});
    }
    co_return files;
}

} // namespace

QCoro::Task<SharedFiles> buildSharedFiles(std::vector<nlohmann::json> items, QStringList paths,
                                          SharedFileOptions options)
{
    // One stamp for the whole call, so every page image of one gather shares it.
    const QString stamp = stampOf(options.stamp.value_or(QDateTime::currentDateTime()));
    Clock &clock = options.clock ? *options.clock : Clock::system();
    // The network manager lives in the coroutine frame, across all the fetches of this call.
    QNetworkAccessManager network;
    QList<Raw> raws;
    int kept = 0;
    for (const nlohmann::json &item : items) {
        auto reading = pageImage(item, network, clock, options.fetchTimeout);
        const std::optional<Fetched> image = co_await reading;
        // Failed and empty page images are skipped without using up a number.
        if (!image || image->bytes.isEmpty())
            continue;
        // kept counts only the images kept: of three items where the second fails, the others
        // become -1 and -2.
        ++kept;
        raws << Raw{QStringLiteral("tamsu-") + stamp + QLatin1Char('-') + QString::number(kept) +
                        extensionForImageMime(image->mime),
                    image->mime, image->bytes};
    }
    for (const QString &path : std::as_const(paths)) {
        // Only regular files; sharedFilesFromPaths relies instead on readWhole to refuse
        // directories.
        if (!QFileInfo(path).isFile())
            continue;
        const Segment segment = lastSegment(path);
        // A segment with a malformed percent escape excludes the file.
        if (!segment.decoded)
            continue;
        auto reading = readInBackground(path);
        const std::optional<QByteArray> bytes = co_await reading;
        if (!bytes)
            continue;
        const QString name = segment.raw.isEmpty() ? QStringLiteral("image") : *segment.decoded;
        // The mime comes from the segment as it stands, percent escapes included, while the name
        // is the decoded one.
        raws << Raw{name, mimeFromName(segment.raw), *bytes};
    }
    auto finishing = finish(raws);
    co_return co_await finishing;
}

QCoro::Task<SharedFiles> sharedFilesFromPaths(QStringList paths)
{
    QList<Raw> raws;
    for (const QString &path : std::as_const(paths)) {
        const Segment segment = lastSegment(path);
        if (!segment.decoded)
            continue;
        auto reading = readInBackground(path);
        const std::optional<QByteArray> bytes = co_await reading;
        if (!bytes)
            continue;
        // Here the mime comes from the decoded name.
        const QString name = segment.raw.isEmpty() ? QStringLiteral("file") : *segment.decoded;
        raws << Raw{name, mimeFromName(name), *bytes};
    }
    auto finishing = finish(raws);
    co_return co_await finishing;
}

} // namespace tamsu
