#pragma once

#include "models/json_value.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QNetworkRequest>

#include <chrono>
#include <optional>
#include <stdexcept>

class QHttpMultiPart;
class QNetworkAccessManager;
class QNetworkReply;

namespace tamsu {

// A request that produced no usable reply (no connection, a time-out, a broken transfer, a
// reply too large to read). what() is a readable description.
class RequestFailed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A reply with an HTTP status, whatever the status.
struct HttpReply {
    int status = 0;
    QByteArray body;
};

// One HTTP exchange with the backend, awaited as a whole.
class BackendHttp {
public:
    // Replies beyond this size are not read: no backend reply comes near it.
    static constexpr qint64 kMaxReplyBytes = 16 * 1024 * 1024;
    // Deeper JSON is refused: copying or printing it would exhaust the stack.
    static constexpr int kMaxJsonDepth = 256;

    explicit BackendHttp(QNetworkAccessManager &network);

    // Sends the request with the given verb and body. Raises RequestFailed when no reply with
    // a status arrives (within the limit, when one is given).
    QCoro::Task<HttpReply> send(QNetworkRequest request, QByteArray verb, QByteArray body,
                                std::optional<std::chrono::milliseconds> limit = std::nullopt);
    // Sends a multipart POST; the request takes ownership of the parts.
    QCoro::Task<HttpReply> sendMultipart(QNetworkRequest request, QHttpMultiPart *parts);

    // Decodes a reply body as JSON. Raises JsonShapeError when it is not JSON.
    static Json decode(const QByteArray &body);

private:
    static QCoro::Task<HttpReply> finish(QNetworkReply *sent, std::optional<std::chrono::milliseconds> limit);

    QNetworkAccessManager &m_network;
};

// "10 s" or "250 ms", for error descriptions.
QString describeDuration(std::chrono::milliseconds duration);

} // namespace tamsu
