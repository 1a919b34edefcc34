#include "services/backend_http.h"

#include "net/http_exchange.h"

#include <QTimer>

#include <algorithm>
#include <coroutine>
#include <memory>
#include <utility>

namespace tamsu {

namespace {

const char *const kClosed = "the client has closed";

struct LaterDeleter {
    void operator()(QObject *object) const { object->deleteLater(); }
};

// The request's header fields as they go out. The reader asks for no compression and closes the
// connection after the answer: those fields are its own.
QByteArrayList requestFields(const QNetworkRequest &request)
{
    QByteArrayList fields;
    for (const QByteArray &name : request.rawHeaderList()) {
        const QByteArray lower = name.toLower();
        if (lower == "content-length" || lower == "connection" || lower == "accept-encoding" ||
            lower == "host")
            continue;
        fields.append(name + ": " + request.rawHeader(name));
    }
    // What the backend has always been sent by Qt's stack, which some front servers expect.
    if (!request.hasRawHeader("User-Agent"))
        fields.append("User-Agent: Mozilla/5.0");
    return fields;
}

} // namespace

// The wait for one exchange's end. The end resumes the coroutine through a queued call, outside
// the exchange's signal (as QCoro's own wait does); but a queued call tied to the exchange is lost
// with it, so the BackendHttp keeps every wait and close() ends them itself.
class BackendHttp::ExchangeWait {
public:
    ExchangeWait(BackendHttp &http, HttpExchange *exchange)
        : m_http(http)
        , m_exchange(exchange)
    {
    }
    // GCC 12 awaits a copy; each copy registers itself when it suspends.
    ExchangeWait(const ExchangeWait &other)
        : ExchangeWait(other.m_http, other.m_exchange)
    {
    }
    ExchangeWait &operator=(const ExchangeWait &) = delete;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        m_waiting = waiting;
        m_http.m_waits.insert(this);
        m_connection = QObject::connect(
            m_exchange, &HttpExchange::finished, m_exchange, [this] { resume(); }, Qt::QueuedConnection);
    }
    void await_resume() const noexcept {}

    HttpExchange *exchange() const { return m_exchange; }
    void resume()
    {
        QObject::disconnect(m_connection);
        m_http.m_waits.erase(this);
        std::exchange(m_waiting, nullptr).resume();
    }

private:
    BackendHttp &m_http;
    HttpExchange *m_exchange;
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

BackendHttp::BackendHttp(std::chrono::milliseconds callLimit)
    : m_callLimit(callLimit)
{
}

QCoro::Task<HttpReply> BackendHttp::send(QNetworkRequest request, QByteArray verb, QByteArray body,
                                         std::optional<std::chrono::milliseconds> limit)
{
    auto exchanging = exchange(std::move(request), std::move(verb), std::move(body),
                               std::min(limit.value_or(m_callLimit), m_callLimit));
    co_return co_await exchanging;
}

QCoro::Task<HttpReply> BackendHttp::sendMultipart(QNetworkRequest request, MultipartForm form,
                                                  std::chrono::milliseconds limit)
{
    request.setRawHeader("Content-Type", form.contentType());
    auto exchanging = exchange(std::move(request), "POST", form.body(), limit);
    co_return co_await exchanging;
}

QCoro::Task<HttpReply> BackendHttp::exchange(QNetworkRequest request, QByteArray verb, QByteArray body,
                                             std::chrono::milliseconds limit)
{
    if (m_closed)
        throw RequestFailed(kClosed);
    const std::unique_ptr<HttpExchange, LaterDeleter> sent(
        new HttpExchange({std::move(verb), request.url(), requestFields(request), std::move(body)},
                         {kMaxHeaderBytes, kMaxReplyBytes}));
    bool timedOut = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    // A coarse timer may fire up to 5% early, which would end a call before its promised limit.
    deadline.setTimerType(Qt::PreciseTimer);
    QObject::connect(&deadline, &QTimer::timeout, sent.get(), [&timedOut, exchange = sent.get()] {
        timedOut = true;
        exchange->abort(QStringLiteral("time-out"));
    });
    deadline.start(limit);
    sent->start();
    ExchangeWait finished(*this, sent.get());
    co_await finished;
    deadline.stop();

    if (timedOut)
        throw RequestFailed("no reply within " + describeDuration(limit).toStdString());
    if (!sent->error().isEmpty())
        throw RequestFailed(sent->error().toStdString());
    co_return HttpReply{sent->status(), sent->takeBody()};
}

void BackendHttp::close()
{
    m_closed = true;
    while (!m_waits.empty()) {
        // Its connection closes now; the resumption its end queued is no longer connected.
        ExchangeWait *wait = *m_waits.begin();
        wait->exchange()->abort(QString::fromLatin1(kClosed));
        wait->resume();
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
