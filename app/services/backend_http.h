#pragma once

#include "models/json_value.h"
#include "services/multipart_form.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QNetworkRequest>

#include <chrono>
#include <optional>
#include <set>
#include <stdexcept>

namespace tamsu {

class HttpExchange;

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

// One HTTP/1.1 exchange with the backend on a connection of its own, awaited as a whole. The
// answer is read by the program's own reader, which bounds the header block and the body while
// they arrive; the connection closes as soon as the exchange ends, however it ends. A request is
// never sent twice: a connection that breaks fails the call.
class BackendHttp {
public:
    // Replies beyond this size are not read: no backend reply comes near it.
    static constexpr qint64 kMaxReplyBytes = 16 * 1024 * 1024;
    // A header block beyond this size is refused; backend replies carry a few hundred bytes.
    static constexpr qint64 kMaxHeaderBytes = 64 * 1024;
    // Deeper JSON is refused: copying or printing it would exhaust the stack.
    static constexpr int kMaxJsonDepth = 256;

    // Every exchange ends within `callLimit`, whatever the peer sends: a reply whose headers or
    // body never end is given up then, and its connection closed.
    explicit BackendHttp(std::chrono::milliseconds callLimit);

    // Sends the request with the given verb and body. Raises RequestFailed when no whole reply
    // with a status arrives within the limit given, or within the call limit when that is sooner.
    QCoro::Task<HttpReply> send(QNetworkRequest request, QByteArray verb, QByteArray body,
                                std::optional<std::chrono::milliseconds> limit = std::nullopt);
    // Sends a multipart POST, which must end within `limit` (an upload may outlast the call
    // limit).
    QCoro::Task<HttpReply> sendMultipart(QNetworkRequest request, MultipartForm form,
                                         std::chrono::milliseconds limit);

    // Decodes a reply body as JSON. Raises JsonShapeError when it is not JSON.
    static Json decode(const QByteArray &body);

    // Ends every exchange still waiting for its reply, from here (each raises RequestFailed), and
    // refuses new ones. The owner calls it before the members that the calls use go: a wait
    // that never ends keeps its coroutine and every caller awaiting it suspended for ever.
    void close();

private:
    class ExchangeWait;

    QCoro::Task<HttpReply> exchange(QNetworkRequest request, QByteArray verb, QByteArray body,
                                    std::chrono::milliseconds limit);

    std::chrono::milliseconds m_callLimit;
    bool m_closed = false;
    std::set<ExchangeWait *> m_waits;
};

// "10 s" or "250 ms", for error descriptions.
QString describeDuration(std::chrono::milliseconds duration);

} // namespace tamsu
