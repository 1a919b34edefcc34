#include "services/backend_http.h"

#include <QCoro/QCoroNetworkReply>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <memory>

namespace tamsu {

namespace {

struct LaterDeleter {
    void operator()(QObject *object) const { object->deleteLater(); }
};

// Errors that only report the HTTP status of a complete reply; the reply itself is usable.
bool isStatusError(QNetworkReply::NetworkError error)
{
    const int code = static_cast<int>(error);
    return error == QNetworkReply::NoError || (code >= 201 && code <= 299) ||
           error == QNetworkReply::ProtocolInvalidOperationError || (code >= 401 && code <= 499);
}

std::string describeReplyFailure(const QNetworkReply &reply)
{
    const QString text = reply.errorString();
    return (text.isEmpty() ? QStringLiteral("the request failed") : text).toStdString();
}

} // namespace

QString describeDuration(std::chrono::milliseconds duration)
{
    const auto ms = duration.count();
    if (ms % 1000 == 0)
        return QStringLiteral("%1 s").arg(ms / 1000);
    return QStringLiteral("%1 ms").arg(ms);
}

BackendHttp::BackendHttp(QNetworkAccessManager &network)
    : m_network(network)
{
}

QCoro::Task<HttpReply> BackendHttp::send(QNetworkRequest request, QByteArray verb, QByteArray body,
                                         std::optional<std::chrono::milliseconds> limit)
{
    co_return co_await finish(m_network.sendCustomRequest(request, verb, body), limit);
}

QCoro::Task<HttpReply> BackendHttp::sendMultipart(QNetworkRequest request, QHttpMultiPart *parts)
{
    QNetworkReply *reply = m_network.post(request, parts);
    parts->setParent(reply);
    co_return co_await finish(reply, std::nullopt);
}

QCoro::Task<HttpReply> BackendHttp::finish(QNetworkReply *sent,
                                           std::optional<std::chrono::milliseconds> limit)
{
    const std::unique_ptr<QNetworkReply, LaterDeleter> reply(sent);
    bool timedOut = false;
    bool tooLarge = false;
    QTimer deadline;
    if (limit) {
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, sent, [&timedOut, sent] {
            timedOut = true;
            sent->abort();
        });
        deadline.start(*limit);
    }
    const auto progress = QObject::connect(sent, &QNetworkReply::downloadProgress, sent,
                                           [&tooLarge, sent](qint64 received, qint64) {
                                               if (received > kMaxReplyBytes && !tooLarge) {
                                                   tooLarge = true;
                                                   sent->abort();
                                               }
                                           });
    co_await qCoro(sent).waitForFinished();
    deadline.stop();
    QObject::disconnect(progress);

    if (timedOut)
        throw RequestFailed("no reply within " + describeDuration(*limit).toStdString());
    if (tooLarge)
        throw RequestFailed("the reply is larger than " + std::to_string(kMaxReplyBytes / (1024 * 1024)) +
                            " MiB");
    const QVariant status = sent->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || !isStatusError(sent->error()))
        throw RequestFailed(describeReplyFailure(*sent));
    co_return HttpReply{status.toInt(), sent->readAll()};
}

Json BackendHttp::decode(const QByteArray &body)
{
    const auto limitDepth = [](int depth, Json::parse_event_t, Json &) {
        if (depth > kMaxJsonDepth)
            throw JsonShapeError("the reply is nested too deeply");
        return true;
    };
    try {
        return Json::parse(body.cbegin(), body.cend(), limitDepth);
    } catch (const Json::parse_error &) {
        throw JsonShapeError(body.isEmpty() ? "the reply is empty, not JSON" : "the reply is not valid JSON");
    }
}

} // namespace tamsu
