#pragma once

#include "models/json_value.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QNetworkRequest>

#include <chrono>
#include <optional>
#include <set>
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
    // A header block beyond this size is refused; backend replies carry a few hundred bytes.
    static constexpr qint64 kMaxHeaderBytes = 64 * 1024;
    // Deeper JSON is refused: copying or printing it would exhaust the stack.
    static constexpr int kMaxJsonDepth = 256;

    // Every exchange ends within `callLimit`, whatever the peer sends: a reply whose headers or
    // body never end is given up then.
    BackendHttp(QNetworkAccessManager &network, std::chrono::milliseconds callLimit);

    // Sends the request with the given verb and body. Raises RequestFailed when no whole reply
    // with a status arrives within the limit given, or within the call limit when that is sooner.
    QCoro::Task<HttpReply> send(QNetworkRequest request, QByteArray verb, QByteArray body,
                                std::optional<std::chrono::milliseconds> limit = std::nullopt);
    // Sends a multipart POST, which must end within `limit` (an upload may outlast the call
    // limit); the request takes ownership of the parts.
    QCoro::Task<HttpReply> sendMultipart(QNetworkRequest request, QHttpMultiPart *parts,
                                         std::chrono::milliseconds limit);

    // Decodes a reply body as JSON. Raises JsonShapeError when it is not JSON.
    static Json decode(const QByteArray &body);

    // Ends every exchange still waiting for its reply, from here (each raises RequestFailed), and
    // refuses new ones. The owner calls it before the network manager goes: the manager deletes
    // its replies without a word, and a wait that never ends keeps its coroutine and every caller
    // awaiting it suspended for ever.
    void close();

private:
    class ReplyWait;

    QCoro::Task<HttpReply> finish(QNetworkReply *sent, std::chrono::milliseconds limit);

    QNetworkAccessManager &m_network;
    std::chrono::milliseconds m_callLimit;
    bool m_closed = false;
    std::set<ReplyWait *> m_waits;
};

// "10 s" or "250 ms", for error descriptions.
QString describeDuration(std::chrono::milliseconds duration);

} // namespace tamsu
