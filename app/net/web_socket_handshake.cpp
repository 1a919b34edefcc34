/*
 * Opens a WebSocket client connection by hand. connectWebSocket opens a TCP or TLS socket and
 * waits on it through waitForSocket. It then writes an HTTP/1.1 upgrade request with a fresh
 * random key, peeks until the answer head ends, and parses exactly those bytes with
 * HttpAnswerReader. A status other than 101 has its body drained by discardBody before
 * WebSocketRefused is thrown, while a 101 is checked by upgradeFault against the key's expected
 * accept value. Other failures throw WebSocketConnectError through failWith, and the socket stays
 * in a SocketHolder that is released to WebSocketConnection only on success.
 */
#include "net/web_socket_handshake.h"

#include "net/http_answer_reader.h"
#include "net/socket_wait.h"
#include "net/web_socket_connection.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QSslSocket>
#include <QTcpSocket>

#include <functional>
#include <string>

namespace tamsu {

namespace {

// RFC 6455 1.3: the text a server appends to the key before hashing it into its accept value.
constexpr char kAcceptGuid[] = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
// Longest answer head read; a server that sends more is broken or hostile.
constexpr qsizetype kMaxHead = 16 * 1024;
// Most bytes of a refused answer's body read before giving up on it.
constexpr qint64 kMaxDiscard = 1024 * 1024;
constexpr quint16 kHttpPort = 80;
constexpr quint16 kHttpsPort = 443;

// Deleter for the socket on every early exit, throws included: it cuts the socket's signal
// connections before deferring deletion to the event loop, so no slot runs on a socket that is
// about to go.
struct DeleteLater {
    void operator()(QObject *object) const
    {
        object->disconnect();
        object->deleteLater();
    }
};
using SocketHolder = std::unique_ptr<QTcpSocket, DeleteLater>;

// Sixteen bytes from the system generator, base64-encoded; 16 bytes always give 24 characters, two
// of them '=' padding.
QByteArray newKey()
{
    QByteArray bytes(16, Qt::Uninitialized);
    for (char &byte : bytes)
        byte = static_cast<char>(QRandomGenerator::system()->bounded(256));
    return bytes.toBase64();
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

// The request target is the encoded path plus any query; an empty path becomes "/", and the URL's
// fragment is never sent.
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

// Splits a comma list and compares each trimmed item case-insensitively, so "keep-alive, Upgrade"
// holds "upgrade".
bool hasToken(QByteArrayView list, QByteArrayView token)
{
    for (const QByteArray &part : list.toByteArray().split(',')) {
        if (part.trimmed().compare(token, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// What RFC 6455 4.1 asks a client to check in a 101 answer, beyond the status; empty when it
// holds. Fields sent on several lines count as one list, so a second line cannot hide.
QString upgradeFault(const HttpAnswerReader &head, const QByteArray &key, const QString &server)
{
    const std::optional<QByteArray> upgrade = head.headerList("upgrade");
    if (!upgrade || upgrade->compare("websocket", Qt::CaseInsensitive) != 0)
        return server + QStringLiteral("'s answer does not upgrade to a WebSocket");
    const std::optional<QByteArray> connection = head.headerList("connection");
    if (!connection || !hasToken(*connection, "upgrade"))
        return server + QStringLiteral("'s answer does not upgrade the connection");
    const std::optional<QByteArray> accept = head.headerList("sec-websocket-accept");
    if (!accept || *accept != webSocketAccept(key))
        return server + QStringLiteral("'s Sec-WebSocket-Accept does not match the key");
    if (head.headerList("sec-websocket-extensions") || head.headerList("sec-websocket-protocol"))
        return server + QStringLiteral(" chose an extension or a subprotocol that was not asked for");
    return {};
}

// Reads what the server sent after a refusal, so that its answer is taken whole; nothing of
// it matters, and any failure on the way ends the reading.
QCoro::Task<void> discardBody(QTcpSocket *socket, int status, std::optional<QByteArray> lengthField,
                              bool chunked, Clock &clock, std::chrono::milliseconds timeout)
{
    // 1xx, 204 and 304 answers carry no body, so there is nothing to read.
    if (status < 200 || status == 204 || status == 304)
        co_return;
    // Only a Content-Length that parses and is not negative sets a length; without one the end is
    // the chunked terminator or the cap.
    std::optional<qint64> length;
    if (lengthField) {
        bool ok = false;
        const qint64 value = lengthField->toLongLong(&ok);
        if (ok && value >= 0)
            length = value;
    }
    qint64 seen = 0;
    QByteArray tail;
    // Reads at most 64 KiB per pass while bytes wait, up to kMaxDiscard in all. For chunked bodies
    // it keeps only the last five bytes seen, so "0\r\n\r\n" is found even when it is split across
    // reads.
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
    // The wait's result is dropped; the caller throws the refusal whatever happened here.
    const auto deadline = clock.now() + timeout;
    auto reading = waitForSocket(socket, clock, deadline, complete);
    co_await reading;
}

// A time-out is named first, then Qt's socket error text; with neither, the peer must have closed.
QString socketFailure(QTcpSocket *socket, bool timedOut, const QString &what)
{
    if (timedOut)
        return what + QStringLiteral(" timed out");
    if (socket->error() != QAbstractSocket::UnknownSocketError)
        return what + QStringLiteral(" failed: ") + socket->errorString();
    return what + QStringLiteral(" failed: the connection closed");
}

[[noreturn]] void failWith(const QString &text)
{
    throw WebSocketConnectError(text.toStdString());
}

} // namespace

WebSocketRefused::WebSocketRefused(int status, const char *kind)
    : std::runtime_error(std::string(kind) + '(' + std::to_string(status) + ')')
    , m_status(status)
{
}

// The key is hashed as its base64 text, not its decoded bytes: SHA-1 of key plus GUID, then
// base64.
QByteArray webSocketAccept(QByteArrayView key)
{
    const QByteArray keyed = key.toByteArray() + kAcceptGuid;
    return QCryptographicHash::hash(keyed, QCryptographicHash::Sha1).toBase64();
}

QCoro::Task<std::shared_ptr<WebSocketConnection>> connectWebSocket(QUrl address,
                                                                   WebSocketConnectOptions options)
{
    Clock &clock = options.clock ? *options.clock : Clock::system();
    const QString &server = options.serverName;
    // Any scheme other than "wss" (ws included) gets plain TCP.
    const bool secure = address.scheme() == QLatin1String("wss");
    const QString host = address.host();
    if (host.isEmpty())
        failWith(server + QStringLiteral(" address names no host"));
    // Without an explicit port the scheme's default is used: 443 for wss, 80 otherwise.
    const quint16 port = static_cast<quint16>(address.port(secure ? kHttpsPort : kHttpPort));

    // The connection, TLS included for wss.
    SocketHolder socket;
    std::function<bool()> connected;
    if (secure) {
        auto *tls = new QSslSocket;
        socket.reset(tls);
        tls->setSslConfiguration(options.tls ? *options.tls : QSslConfiguration::defaultConfiguration());
        tls->connectToHostEncrypted(host, port);
        // For TLS the wait ends only once encryption is up, not when TCP connects, so certificate
        // failures surface here.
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
        // Time-out is told apart from other failures by reading the clock after the wait.
        const bool timedOut = clock.now() >= connectDeadline;
        failWith(socketFailure(socket.get(), timedOut, QStringLiteral("connecting to ") + server));
    }

    // The upgrade request and the answer's head. The head is only peeked at until its end is
    // seen, and exactly its bytes are taken: what follows a 101 is the WebSocket's first frames.
    const QByteArray key = newKey();
    socket->write(upgradeRequest(address, secure, key));
    qsizetype headEnd = -1;
    QTcpSocket *raw = socket.get();
    // Peeks without consuming. kMaxHead + 4 lets a head of exactly kMaxHead bytes still show its
    // terminator, and headEnd is written on each call, so it holds the final peek's result after
    // the wait.
    const std::function<bool()> headArrived = [raw, &headEnd] {
        const QByteArray seen = raw->peek(kMaxHead + 4);
        headEnd = seen.indexOf("\r\n\r\n");
        return headEnd >= 0 || seen.size() > kMaxHead;
    };
    const auto headDeadline = clock.now() + options.timeout;
    auto answering = waitForSocket(raw, clock, headDeadline, headArrived);
    if (!co_await answering) {
        const bool timedOut = clock.now() >= headDeadline;
        failWith(socketFailure(raw, timedOut,
                               QStringLiteral("waiting for ") + server + QStringLiteral("'s answer")));
    }
    // The wait stopped because more than kMaxHead bytes came with no blank line.
    if (headEnd < 0)
        failWith(server + QStringLiteral("'s answer head is too long"));
    HttpAnswerReader head(
        {.head = HttpAnswerReader::HeadRules::exact, .maxHeaderBytes = kMaxHead, .headOnly = true});
    // Takes exactly the head and its blank line (headEnd + 4 bytes); anything after stays buffered
    // in the socket for WebSocketConnection.
    if (head.feed(raw->read(headEnd + 4)) != HttpAnswerReader::State::complete)
        failWith(server + QStringLiteral("'s answer is not HTTP/1.1"));

    // A refusal, whatever its reason.
    if (head.status() != 101) {
        // Chunked is detected as a token, so a list like "gzip, chunked" counts.
        const std::optional<QByteArray> encoding = head.headerList("transfer-encoding");
        auto discarding = discardBody(raw, head.status(), head.headerList("content-length"),
                                      encoding && hasToken(*encoding, "chunked"), clock, options.timeout);
        co_await discarding;
        throw WebSocketRefused(head.status());
    }

    // The accept check, then the WebSocket client on this connection.
    const QString fault = upgradeFault(head, key, server);
    if (!fault.isEmpty())
        failWith(fault);
    // release() hands the socket over without running DeleteLater; from here WebSocketConnection
    // owns it.
    co_return std::make_shared<WebSocketConnection>(socket.release(), clock);
}

} // namespace tamsu
