/*
 * Fetches an image over http or https and decodes it no larger than needed to cover `box`. The
 * reply is read only after it finishes; a transfer error, a status other than 200 or an
 * undecodable body gives nothing.
 */
#include "utils/network_image.h"

#include <QBuffer>
#include <QCoro/QCoroNetworkReply>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <memory>

namespace tamsu {

namespace {

// Once `downloadProgress` reports more received bytes than this, the reply is aborted, so it ends
// with an error and the load gives nothing.
constexpr qint64 kMaxBytes = 8 * 1024 * 1024;
constexpr int kTimeoutMs = 15000;

QNetworkAccessManager &network()
{
    // Created once, never deleted, and shared by every load.
    static QNetworkAccessManager *s_network = new QNetworkAccessManager;
    return *s_network;
}

} // namespace

QCoro::Task<std::optional<QImage>> loadNetworkImage(QUrl url, QSize box)
{
    if (!url.isValid() || !(url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")))
        co_return std::nullopt;
    QNetworkRequest request(url);
    request.setTransferTimeout(kTimeoutMs);
    // The reply is owned here and deleted when the coroutine ends, on every path.
    std::unique_ptr<QNetworkReply> reply(network().get(request));
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
                     [raw = reply.get()](qint64 received, qint64) {
                         if (received > kMaxBytes)
                             raw->abort();
                     });
    QNetworkReply *sent = reply.get();
    co_await qCoro(sent).waitForFinished();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status != 200)
        co_return std::nullopt;
    QByteArray bytes = reply->readAll();
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // Expanding keeps the image covering the box: 4000x3000 into 200x200 decodes at 266x200.
    if (size.isValid() && (size.width() > box.width() || size.height() > box.height()))
        reader.setScaledSize(size.scaled(box, Qt::KeepAspectRatioByExpanding));
    QImage image = reader.read();
    if (image.isNull())
        co_return std::nullopt;
    co_return image;
}

} // namespace tamsu
