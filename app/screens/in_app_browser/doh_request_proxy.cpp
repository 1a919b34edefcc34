/*
 * Builds substitute responses for bodiless requests to problematic hosts that the system resolver
 * cannot find. proxyRequest first runs the system lookup with a short timeout. Only when that
 * fails does it take the address from its per-host cache or the DoH resolver. It then sends a
 * hand-built HTTP/1.1 request through a one-shot HttpExchange to that address and parses the reply
 * into a SubstituteResponse. Any failure, a redirect carrying a Location, or the proxy's
 * destruction during a wait ends in nullopt, meaning no substitute.
 */
#include "screens/in_app_browser/doh_request_proxy.h"

#include "net/doh_resolver.h"
#include "net/host_lookup.h"
#include "platform/debug_log.h"
#include "screens/in_app_browser/proxied_response.h"

#include <QCoro/QCoroSignal>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>

#include <memory>

namespace tamsu {

namespace {

// The wait allowed to the system lookup before its result is read.
constexpr std::chrono::milliseconds kSystemLookupTimeout{500};

// Used to drop headers whose name or value would split the request into extra lines.
bool holdsLineBreak(const QByteArray &text)
{
    return text.contains('\r') || text.contains('\n');
}

// One request over one connection, read until the server closes it.
class HttpExchange : public QObject {
    Q_OBJECT
public:
    struct Target {
        QString address;
        quint16 port = 0;
        bool secure = false;
        QString serverName;
        QList<QSslCertificate> extraCaCertificates;
    };

    // One timer covers connecting, sending and reading. Whichever comes first, the timeout, the
    // close or an error, finishes the exchange, and it finishes only once.
    void start(const Target &target, QByteArray request, std::chrono::milliseconds timeout)
    {
        m_request = std::move(request);
        if (target.secure) {
            auto *tls = new QSslSocket(this);
            QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
            // Adding even an empty list would stop Qt from looking the system's authorities up.
            if (!target.extraCaCertificates.isEmpty())
                configuration.addCaCertificates(target.extraCaCertificates);
            configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
            tls->setSslConfiguration(configuration);
            m_socket = tls;
            // Over TLS the request goes out only after the handshake, not on the bare connection.
            connect(tls, &QSslSocket::encrypted, this, &HttpExchange::sendRequest);
            connectSignals();
            // The address is where to connect; the host's name is what the certificate must name.
            tls->connectToHostEncrypted(target.address, target.port, target.serverName);
        } else {
            m_socket = new QTcpSocket(this);
            connect(m_socket, &QTcpSocket::connected, this, &HttpExchange::sendRequest);
            connectSignals();
            m_socket->connectToHost(target.address, target.port);
        }
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this, timeout] {
            finish(QStringLiteral("no whole answer within %1 ms").arg(timeout.count()));
        });
        m_timer.start(timeout);
    }

Q_SIGNALS:
    void finished(const QByteArray &answer, const QString &error);

private:
    void connectSignals()
    {
        connect(m_socket, &QTcpSocket::readyRead, this, &HttpExchange::readAvailable);
        // The request asks for Connection: close, so a clean close marks the end of the answer;
        // the last bytes are read before finishing.
        connect(m_socket, &QTcpSocket::disconnected, this, [this] {
            readAvailable();
            finish({});
        });
        connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
            // A reset after the request went out is treated like a close and keeps what arrived;
            // before sending, it counts as an error.
            if (error == QAbstractSocket::RemoteHostClosedError && m_sent) {
                readAvailable();
                finish({});
                return;
            }
            finish(m_socket->errorString());
        });
    }

    void sendRequest()
    {
        m_sent = true;
        m_socket->write(m_request);
        m_socket->flush();
    }

    void readAvailable()
    {
        if (m_done)
            return;
        m_answer.append(m_socket->readAll());
        // Two limits: the total must stay within kMaxAnswerBytes, and no more than kMaxHeaderBlock
        // + 4 bytes may arrive before the blank line that ends the headers.
        if (m_answer.size() > DohRequestProxy::kMaxAnswerBytes)
            finish(QStringLiteral("the answer is too long"));
        else if (m_answer.size() > kMaxHeaderBlock + 4 && !m_answer.contains("\r\n\r\n"))
            finish(QStringLiteral("header block too large"));
    }

    void finish(const QString &error)
    {
        // m_done makes finish run once and makes readAvailable ignore any bytes that arrive after
        // it.
        if (m_done)
            return;
        m_done = true;
        m_timer.stop();
        m_socket->abort();
        // Whenever an error is set, the emitted answer is empty.
        Q_EMIT finished(error.isEmpty() ? m_answer : QByteArray(), error);
    }

    QTcpSocket *m_socket = nullptr;
    QTimer m_timer;
    QByteArray m_request;
    QByteArray m_answer;
    bool m_sent = false;
    bool m_done = false;
};

} // namespace

DohRequestProxy::DohRequestProxy(NetworkSettings settings, DohResolver *resolver, HostLookup &lookup,
                                 QObject *parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_resolver(resolver)
    , m_lookup(lookup)
{
}

bool DohRequestProxy::isProblematicHost(const QString &host) const
{
    return isProblematicDomain(host, m_settings.problematicDomains);
}

bool DohRequestProxy::intercepts(const InterceptedRequest &request) const
{
    // Only GET, HEAD or an empty method qualifies, since the hand-built request carries no body.
    const bool bodiless = request.method.isEmpty() || request.method == "GET" || request.method == "HEAD";
    return m_active && bodiless && isProblematicHost(request.url.host());
}

quint16 DohRequestProxy::portFor(const QUrl &url)
{
    // An explicit port wins; otherwise https takes 443 and every other scheme 80.
    return static_cast<quint16>(url.port(url.scheme() == QLatin1String("https") ? 443 : 80));
}

QByteArray DohRequestProxy::requestBytes(const InterceptedRequest &request)
{
    const QByteArray method = request.method.isEmpty() ? QByteArrayLiteral("GET") : request.method;
    QByteArray target = request.url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (request.url.hasQuery())
        target += '?' + request.url.query(QUrl::FullyEncoded).toLatin1();
    QByteArray bytes = method + ' ' + target + " HTTP/1.1\r\n";
    bytes += "Host: " + request.url.host(QUrl::FullyEncoded).toLatin1() + "\r\n";
    bytes += "Accept: */*\r\nAccept-Encoding: identity\r\nConnection: close\r\n";
    for (const auto &[name, value] : request.headers) {
        const QByteArray lower = name.toLower();
        // Host, Accept-Encoding and Connection are written above, so the caller's copies are
        // skipped; the answer then comes uncompressed and the server closes the connection after
        // it, which HttpExchange waits for.
        if (lower == "host" || lower == "accept-encoding" || lower == "connection" || holdsLineBreak(name) ||
            holdsLineBreak(value))
            continue;
        bytes += name + ": " + value + "\r\n";
    }
    bytes += "\r\n";
    return bytes;
}

QCoro::Task<std::optional<SubstituteResponse>> DohRequestProxy::proxyRequest(InterceptedRequest request)
{
    const QString host = request.url.host();
    if (!intercepts(request))
        co_return std::nullopt;
    QPointer<DohRequestProxy> self(this);

    const HostLookupResult system = co_await m_lookup.lookup(host, kSystemLookupTimeout);
    // A host the system can still resolve gets no substitute; only failing lookups are proxied.
    if (!self || !system.failed())
        co_return std::nullopt;

    std::optional<QString> address = m_dohCache.value(host);
    if (!address) {
        address = co_await m_resolver->resolve(host);
        // Each wait is followed by a check that the proxy still exists.
        if (!self)
            co_return std::nullopt;
        m_dohCache.insert(host, address);
    }
    if (!address)
        co_return std::nullopt;

    const QByteArray method = request.method.isEmpty() ? QByteArrayLiteral("GET") : request.method;
    debugPrint(QStringLiteral("[DNS Proxy] Proxying ") + QString::fromLatin1(method) + u' ' + host +
               QStringLiteral(" via IP ") + *address);

    const auto fail = [&host](const QString &error) {
        debugPrint(QStringLiteral("[DNS Proxy] Error proxying request to ") + host + QStringLiteral(": ") +
                   error);
    };
    const bool secure = request.url.scheme() == QLatin1String("https");
    HttpExchange exchange;
    auto done = qCoro(&exchange, &HttpExchange::finished);
    // Connects to the resolved address but passes the host as the TLS server name, so the
    // certificate is still checked against the host.
    exchange.start({*address, portFor(request.url), secure, host, m_settings.extraCaCertificates},
                   requestBytes(request), m_exchangeTimeout);
    const auto [answer, error] = co_await done;
    if (!self)
        co_return std::nullopt;
    if (!error.isEmpty()) {
        fail(error);
        co_return std::nullopt;
    }
    // A server that closed without sending anything gives no substitute and logs nothing.
    if (answer.isEmpty())
        co_return std::nullopt;
    // HEAD answers are parsed without expecting a body.
    ResponseParse parsed = parseHttpResponse(answer, method == "HEAD");
    if (!parsed.response) {
        fail(QString::fromLatin1(parsed.error));
        co_return std::nullopt;
    }
    ProxiedResponse &response = *parsed.response;
    // A 3xx that carries a Location is not passed on; a 3xx without one is returned like any other
    // status.
    if (response.statusCode >= 300 && response.statusCode <= 399) {
        if (const QByteArray *location = response.findHeader("location")) {
            debugPrint(QStringLiteral("[DNS Proxy] Redirect ") + QString::number(response.statusCode) +
                       QStringLiteral(" -> ") + QString::fromLatin1(*location));
            co_return std::nullopt;
        }
    }
    debugPrint(QStringLiteral("[DNS Proxy] Response: ") + QString::number(response.statusCode) + u' ' +
               QString::fromLatin1(response.reasonPhrase) + QStringLiteral(" (") +
               QString::number(response.body.size()) + QStringLiteral(" bytes, ") +
               QString::fromLatin1(response.contentType) + u')');
    SubstituteResponse substitute;
    substitute.statusCode = response.statusCode;
    substitute.reasonPhrase = std::move(response.reasonPhrase);
    substitute.headers = std::move(response.headers);
    substitute.contentType = std::move(response.contentType);
    // The parsed charset goes into the contentEncoding field.
    substitute.contentEncoding = std::move(response.charset);
    substitute.data = std::move(response.body);
    co_return substitute;
}

} // namespace tamsu

#include "doh_request_proxy.moc"
