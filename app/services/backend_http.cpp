#include "services/backend_http.h"

#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <coroutine>
#include <cstring>
#include <memory>
#include <utility>

namespace tamsu {

namespace {

const char *const kClosed = "the client has closed";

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

// The size of the header block as sent: each line with its CR LF.
qint64 headerBytes(const QNetworkReply &reply)
{
    qint64 total = 0;
    for (const QNetworkReply::RawHeaderPair &header : reply.rawHeaderPairs())
        total += header.first.size() + 2 + header.second.size() + 2;
    return total;
}

std::string describeReplyFailure(const QNetworkReply &reply)
{
    // Raised instead of a resend: Qt's own text for it is "Unknown error".
    if (reply.error() == QNetworkReply::ContentReSendError)
        return "the connection closed before the answer arrived";
    const QString text = reply.errorString();
    return (text.isEmpty() ? QStringLiteral("the request failed") : text).toStdString();
}

// A request body that the HTTP stack can read once and never rewind. Qt sends a request again
// by itself when the connection breaks before the answer; it must rewind the body for that, so
// with this body it reports an error instead and nothing reaches the backend twice (a second
// one-time code, a code used twice).
class OneShotBody : public QIODevice {
public:
    OneShotBody(QByteArray bytes, QObject *parent)
        : QIODevice(parent)
        , m_bytes(std::move(bytes))
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return m_bytes.size() - m_read + QIODevice::bytesAvailable(); }
    // Only a resend rewinds the body, and nothing is sent twice.
    bool reset() override { return false; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 left = m_bytes.size() - m_read;
        if (left <= 0)
            return -1;
        const qint64 count = qMin(left, maxSize);
        std::memcpy(data, m_bytes.constData() + m_read, static_cast<size_t>(count));
        m_read += count;
        return count;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    qint64 m_read = 0;
};

} // namespace

// The wait for one reply's end. The end resumes the coroutine through a queued call, outside the
// reply's signal (as QCoro's own wait does); but a queued call tied to the reply is lost with the
// reply, so the BackendHttp keeps every wait and close() ends them itself.
class BackendHttp::ReplyWait {
public:
    ReplyWait(BackendHttp &http, QNetworkReply *reply)
        : m_http(http)
        , m_reply(reply)
    {
    }
    // GCC 12 awaits a copy; each copy registers itself when it suspends.
    ReplyWait(const ReplyWait &other)
        : ReplyWait(other.m_http, other.m_reply)
    {
    }
    ReplyWait &operator=(const ReplyWait &) = delete;

    bool await_ready() const noexcept { return m_reply->isFinished(); }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        m_waiting = waiting;
        m_http.m_waits.insert(this);
        m_connection = QObject::connect(
            m_reply, &QNetworkReply::finished, m_reply, [this] { resume(); }, Qt::QueuedConnection);
    }
    void await_resume() const noexcept {}

    QNetworkReply *reply() const { return m_reply; }
    void resume()
    {
        QObject::disconnect(m_connection);
        m_http.m_waits.erase(this);
        std::exchange(m_waiting, nullptr).resume();
    }

private:
    BackendHttp &m_http;
    QNetworkReply *m_reply;
    QMetaObject::Connection m_connection;
    std::coroutine_handle<> m_waiting;
};

QString describeDuration(std::chrono::milliseconds duration)
{
    const auto ms = duration.count();
    if (ms % 1000 == 0)
        return QStringLiteral("%1 s").arg(ms / 1000);
    return QStringLiteral("%1 ms").arg(ms);
}

BackendHttp::BackendHttp(QNetworkAccessManager &network, std::chrono::milliseconds callLimit)
    : m_network(network)
    , m_callLimit(callLimit)
{
}

QCoro::Task<HttpReply> BackendHttp::send(QNetworkRequest request, QByteArray verb, QByteArray body,
                                         std::optional<std::chrono::milliseconds> limit)
{
    if (m_closed)
        throw RequestFailed(kClosed);
    limit = std::min(limit.value_or(m_callLimit), m_callLimit);
    if (verb == "GET") {
        auto finishing = finish(m_network.sendCustomRequest(request, verb, body), *limit);
        co_return co_await finishing;
    }
    // Every other call changes something on the backend: its body goes out once only.
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
    auto *once = new OneShotBody(std::move(body), nullptr);
    QNetworkReply *reply = m_network.sendCustomRequest(request, verb, once);
    once->setParent(reply);
    auto finishing = finish(reply, *limit);
    co_return co_await finishing;
}

QCoro::Task<HttpReply> BackendHttp::sendMultipart(QNetworkRequest request, QHttpMultiPart *parts,
                                                  std::chrono::milliseconds limit)
{
    if (m_closed) {
        delete parts;
        throw RequestFailed(kClosed);
    }
    QNetworkReply *reply = m_network.post(request, parts);
    parts->setParent(reply);
    auto finishing = finish(reply, limit);
    co_return co_await finishing;
}

QCoro::Task<HttpReply> BackendHttp::finish(QNetworkReply *sent, std::chrono::milliseconds limit)
{
    const std::unique_ptr<QNetworkReply, LaterDeleter> reply(sent);
    bool timedOut = false;
    bool headersTooLarge = false;
    bool tooLarge = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    // A coarse timer may fire up to 5% early, which would end a call before its promised limit.
    deadline.setTimerType(Qt::PreciseTimer);
    QObject::connect(&deadline, &QTimer::timeout, sent, [&timedOut, sent] {
        timedOut = true;
        sent->abort();
    });
    deadline.start(limit);
    // Qt's HTTP reader keeps header bytes without a bound until the block ends: a peer that sends
    // header lines for ever is stopped by the deadline; a block that ends too large is refused.
    const auto headers =
        QObject::connect(sent, &QNetworkReply::metaDataChanged, sent, [&headersTooLarge, sent] {
            if (headerBytes(*sent) > kMaxHeaderBytes && !headersTooLarge) {
                headersTooLarge = true;
                sent->abort();
            }
        });
    const auto progress = QObject::connect(sent, &QNetworkReply::downloadProgress, sent,
                                           [&tooLarge, sent](qint64 received, qint64) {
                                               if (received > kMaxReplyBytes && !tooLarge) {
                                                   tooLarge = true;
                                                   sent->abort();
                                               }
                                           });
    ReplyWait finished(*this, sent);
    co_await finished;
    deadline.stop();
    QObject::disconnect(headers);
    QObject::disconnect(progress);

    if (m_closed && !sent->isFinished())
        throw RequestFailed(kClosed);
    if (timedOut)
        throw RequestFailed("no reply within " + describeDuration(limit).toStdString());
    if (headersTooLarge)
        throw RequestFailed("the reply's headers are larger than " + std::to_string(kMaxHeaderBytes / 1024) +
                            " KiB");
    if (tooLarge)
        throw RequestFailed("the reply is larger than " + std::to_string(kMaxReplyBytes / (1024 * 1024)) +
                            " MiB");
    const QVariant status = sent->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || !isStatusError(sent->error()))
        throw RequestFailed(describeReplyFailure(*sent));
    co_return HttpReply{status.toInt(), sent->readAll()};
}

void BackendHttp::close()
{
    m_closed = true;
    while (!m_waits.empty()) {
        ReplyWait *wait = *m_waits.begin();
        const QPointer<QNetworkReply> reply = wait->reply();
        wait->resume();
        // Its finished signal may have queued a resumption already; the reply takes it along.
        delete reply.data();
    }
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
    } catch (const Json::out_of_range &) {
        throw JsonShapeError("the reply holds a number out of range");
    } catch (const Json::exception &) {
        throw JsonShapeError("the reply is not valid JSON");
    }
}

} // namespace tamsu
