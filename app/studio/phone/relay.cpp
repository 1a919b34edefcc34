#include "studio/phone/relay.h"

#include "net/socket_wait.h"
#include "net/web_socket_connection.h"
#include "studio/config.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSslSocket>
#include <QTcpSocket>

#include <array>

namespace tamsu {

namespace {

// RFC 6455 1.3: the text a server appends to the key before hashing it into its accept value.
constexpr char kAcceptGuid[] = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
// Longest response head read; a relay that sends more is broken or hostile.
constexpr qsizetype kMaxHead = 16 * 1024;
// Most bytes of a refused answer's body read before giving up on it.
constexpr qint64 kMaxDiscard = 1024 * 1024;
constexpr quint16 kHttpPort = 80;
constexpr quint16 kHttpsPort = 443;

struct DeleteLater {
    void operator()(QObject *object) const
    {
        object->disconnect();
        object->deleteLater();
    }
};
using SocketHolder = std::unique_ptr<QTcpSocket, DeleteLater>;

QByteArray randomBytes(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    for (char &byte : bytes)
        byte = static_cast<char>(QRandomGenerator::system()->bounded(256));
    return bytes;
}

// Unreserved characters (RFC 3986) stay; everything else is percent-encoded, a blank as %20.
QByteArray encodeQueryValue(const QString &value)
{
    return QUrl::toPercentEncoding(value);
}

QByteArray hostField(const QUrl &address, bool secure)
{
    QByteArray host = QUrl::toAce(address.host());
    if (host.contains(':'))
        host = '[' + host + ']';
    const int port = address.port();
    if (port != -1 && port != (secure ? kHttpsPort : kHttpPort))
        host += ':' + QByteArray::number(port);
    return host;
}

QByteArray upgradeRequest(const QUrl &address, bool secure, const QByteArray &key)
{
    QByteArray target = address.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (address.hasQuery())
        target += '?' + address.query(QUrl::FullyEncoded).toLatin1();
    return "GET " + target + " HTTP/1.1\r\n" + "Host: " + hostField(address, secure) + "\r\n" +
           "connection: Upgrade\r\n"
           "upgrade: websocket\r\n"
           "Sec-WebSocket-Version: 13\r\n"
           "Sec-WebSocket-Key: " +
           key + "\r\n\r\n";
}

bool hasToken(QByteArrayView list, QByteArrayView token)
{
    for (const QByteArray &part : list.toByteArray().split(',')) {
        if (part.trimmed().compare(token, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// What RFC 6455 4.1 asks a client to check in a 101 answer, beyond the status; empty when it holds.
QString upgradeFault(const HttpResponseHead &head, const QByteArray &key)
{
    const std::optional<QByteArray> upgrade = head.field("upgrade");
    if (!upgrade || upgrade->compare("websocket", Qt::CaseInsensitive) != 0)
        return QStringLiteral("the relay's answer does not upgrade to a WebSocket");
    const std::optional<QByteArray> connection = head.field("connection");
    if (!connection || !hasToken(*connection, "upgrade"))
        return QStringLiteral("the relay's answer does not upgrade the connection");
    const std::optional<QByteArray> accept = head.field("sec-websocket-accept");
    if (!accept || accept->trimmed() != webSocketAccept(key))
        return QStringLiteral("the relay's Sec-WebSocket-Accept does not match the key");
    if (head.field("sec-websocket-extensions") || head.field("sec-websocket-protocol"))
        return QStringLiteral("the relay chose an extension or a subprotocol that was not asked for");
    return {};
}

// Reads what the relay sent after a refusal, so that its answer is taken whole; nothing of it
// matters, and any failure on the way ends the reading.
QCoro::Task<void> discardBody(QTcpSocket *socket, HttpResponseHead head, Clock &clock,
                              std::chrono::milliseconds timeout)
{
    if (head.status < 200 || head.status == 204 || head.status == 304)
        co_return;
    std::optional<qint64> length;
    if (const std::optional<QByteArray> field = head.field("content-length")) {
        bool ok = false;
        const qint64 value = field->toLongLong(&ok);
        if (ok && value >= 0)
            length = value;
    }
    const std::optional<QByteArray> encoding = head.field("transfer-encoding");
    const bool chunked = encoding && hasToken(*encoding, "chunked");
    qint64 seen = 0;
    QByteArray tail;
    const std::function<bool()> complete = [&] {
        while (socket->bytesAvailable() > 0 && seen < kMaxDiscard) {
            const QByteArray piece = socket->read(64 * 1024);
            seen += piece.size();
            if (chunked)
                tail = QByteArray(tail + piece).right(5);
        }
        if (seen >= kMaxDiscard)
            return true;
        if (length)
            return seen >= *length;
        return chunked && tail == "0\r\n\r\n";
    };
    const auto deadline = clock.now() + timeout;
    auto reading = waitForSocket(socket, clock, deadline, complete);
    co_await reading;
}

QString socketFailure(QTcpSocket *socket, bool timedOut, const QString &what)
{
    if (timedOut)
        return what + QStringLiteral(" timed out");
    if (socket->error() != QAbstractSocket::UnknownSocketError)
        return what + QStringLiteral(" failed: ") + socket->errorString();
    return what + QStringLiteral(" failed: the connection closed");
}

} // namespace

QString phonePageUrl(const QString &room)
{
    return StudioConfig::relayBase() + QStringLiteral("/r/") + room;
}

QUrl relaySocketUri(const QString &room, const QString &role, const std::optional<QString> &token)
{
    const QUrl base(StudioConfig::relayBase());
    QUrl uri;
    uri.setScheme(base.scheme() == QLatin1String("http") ? QStringLiteral("ws") : QStringLiteral("wss"));
    uri.setHost(base.host());
    if (base.port() != -1)
        uri.setPort(base.port());
    uri.setPath(QStringLiteral("/ws/") + room);
    QByteArray query = "role=" + encodeQueryValue(role);
    if (token)
        query += "&token=" + encodeQueryValue(*token);
    uri.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return uri;
}

QString newRoomId()
{
    return QString::fromLatin1(randomBytes(16).toHex());
}

RelayRefused::RelayRefused(int status)
    : m_status(status)
    , m_what(text().toUtf8())
{
}

QString RelayRefused::text() const
{
    return QStringLiteral("RelayRefused(") + QString::number(m_status) + QLatin1Char(')');
}

std::optional<QByteArray> HttpResponseHead::field(QByteArrayView name) const
{
    std::optional<QByteArray> joined;
    for (const auto &[fieldName, value] : fields) {
        if (fieldName != name)
            continue;
        joined = joined ? QByteArray(*joined + ", " + value) : value;
    }
    return joined;
}

std::optional<HttpResponseHead> parseResponseHead(QByteArrayView head)
{
    static const QRegularExpression s_statusLine(QStringLiteral("^HTTP/1\\.[01] ([1-9][0-9][0-9])(?: .*)?$"));
    static const QRegularExpression s_fieldName(QStringLiteral("^[!#$%&'*+.^_`|~0-9A-Za-z-]+$"));
    HttpResponseHead result;
    qsizetype start = 0;
    for (bool first = true; start <= head.size(); first = false) {
        qsizetype end = head.indexOf(QByteArrayView("\r\n"), start);
        if (end < 0)
            end = head.size();
        const QByteArray line = head.sliced(start, end - start).toByteArray();
        start = end + 2;
        if (line.contains('\r') || line.contains('\n'))
            return std::nullopt;
        if (first) {
            const QRegularExpressionMatch match = s_statusLine.match(QString::fromLatin1(line));
            if (!match.hasMatch())
                return std::nullopt;
            result.status = match.captured(1).toInt();
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0 || !s_fieldName.match(QString::fromLatin1(line.left(colon))).hasMatch())
            return std::nullopt;
        result.fields.append({line.left(colon).toLower(), line.mid(colon + 1).trimmed()});
    }
    return result;
}

QByteArray webSocketAccept(QByteArrayView key)
{
    const QByteArray keyed = key.toByteArray() + kAcceptGuid;
    return QCryptographicHash::hash(keyed, QCryptographicHash::Sha1).toBase64();
}

QCoro::Task<std::shared_ptr<WebSocketConnection>> connectRelaySocket(QUrl address,
                                                                     RelayConnectOptions options)
{
    Clock &clock = options.clock ? *options.clock : Clock::system();
    const bool secure = address.scheme() == QLatin1String("wss");
    const QString host = address.host();
    if (host.isEmpty())
        throw RelayConnectError("the relay address names no host");
    const quint16 port = static_cast<quint16>(address.port(secure ? kHttpsPort : kHttpPort));

    // 1-3: the connection, TLS included for wss.
    SocketHolder socket;
    std::function<bool()> connected;
    if (secure) {
        auto *tls = new QSslSocket;
        socket.reset(tls);
        tls->setSslConfiguration(options.tls ? *options.tls : QSslConfiguration::defaultConfiguration());
        tls->connectToHostEncrypted(host, port);
        connected = [tls] { return tls->isEncrypted(); };
    } else {
        socket.reset(new QTcpSocket);
        socket->connectToHost(host, port);
        QTcpSocket *plain = socket.get();
        connected = [plain] { return plain->state() == QAbstractSocket::ConnectedState; };
    }
    const auto connectDeadline = clock.now() + options.timeout;
    auto connecting = waitForSocket(socket.get(), clock, connectDeadline, connected);
    if (!co_await connecting) {
        const bool timedOut = clock.now() >= connectDeadline;
        throw RelayConnectError(
            socketFailure(socket.get(), timedOut, QStringLiteral("connecting to the relay")).toStdString());
    }

    // 4-5: the upgrade request and the answer's head.
    const QByteArray key = randomBytes(16).toBase64();
    socket->write(upgradeRequest(address, secure, key));
    qsizetype headEnd = -1;
    QTcpSocket *raw = socket.get();
    const std::function<bool()> headArrived = [raw, &headEnd] {
        const QByteArray seen = raw->peek(kMaxHead + 4);
        headEnd = seen.indexOf("\r\n\r\n");
        return headEnd >= 0 || seen.size() > kMaxHead;
    };
    const auto headDeadline = clock.now() + options.timeout;
    auto answering = waitForSocket(raw, clock, headDeadline, headArrived);
    if (!co_await answering) {
        const bool timedOut = clock.now() >= headDeadline;
        throw RelayConnectError(
            socketFailure(raw, timedOut, QStringLiteral("waiting for the relay's answer")).toStdString());
    }
    if (headEnd < 0)
        throw RelayConnectError("the relay's answer head is too long");
    const QByteArray headText = raw->read(headEnd);
    raw->read(4);
    const std::optional<HttpResponseHead> head = parseResponseHead(headText);
    if (!head)
        throw RelayConnectError("the relay's answer is not HTTP/1.1");

    // 6: a refusal, whatever its reason.
    if (head->status != 101) {
        auto discarding = discardBody(raw, *head, clock, options.timeout);
        co_await discarding;
        throw RelayRefused(head->status);
    }

    // 7-8: the accept check, then the WebSocket client on this connection.
    const QString fault = upgradeFault(*head, key);
    if (!fault.isEmpty())
        throw RelayConnectError(fault.toStdString());
    co_return std::make_shared<WebSocketConnection>(socket.release(), clock);
}

} // namespace tamsu
