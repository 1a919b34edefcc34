#pragma once

// Qt's headers come first: moc cannot read the standard library's <concepts> before them.
#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>

#include "utils/clock.h"

namespace tamsu {

class WebSocketConnection;

// The address of the phone page that the QR code carries: the relay base, "/r/" and the room.
QString phonePageUrl(const QString &room);
// The room's WebSocket address: ws for an http base, else wss; the base's host and explicit
// port; the path "/ws/" and the room; the query "role", then "token" when given.
QUrl relaySocketUri(const QString &room, const QString &role,
                    const std::optional<QString> &token = std::nullopt);
// 32 lower-case hexadecimal characters from 16 secure random bytes.
QString newRoomId();

// The relay answered the upgrade with `status` instead of 101.
class RelayRefused : public std::exception {
public:
    explicit RelayRefused(int status);
    int status() const { return m_status; }
    // "RelayRefused(<status>)"
    QString text() const;
    const char *what() const noexcept override { return m_what.constData(); }

private:
    int m_status;
    QByteArray m_what;
};

// Any other failure to open the relay socket: lookup, connection, TLS, time-out, a bad answer.
class RelayConnectError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The head of an HTTP/1.1 response.
struct HttpResponseHead {
    int status = 0;
    QList<std::pair<QByteArray, QByteArray>> fields; // names lower-cased, values trimmed

    // The values of every field of that (lower-case) name, joined by ", "; nothing when absent.
    std::optional<QByteArray> field(QByteArrayView name) const;
};
// Reads a response head (status line and fields, without the blank line); nothing when malformed.
std::optional<HttpResponseHead> parseResponseHead(QByteArrayView head);
// The Sec-WebSocket-Accept value a server must answer to `key` (RFC 6455 4.2.2).
QByteArray webSocketAccept(QByteArrayView key);

struct RelayConnectOptions {
    // Each of the three waits (connection, response head, the refused answer's body) is
    // limited to this.
    std::chrono::milliseconds timeout{20000};
    Clock *clock = nullptr; // the system clock when null
    // For wss: the TLS settings; Qt's defaults (the system's trust store, the peer verified
    // against the host name) when not set.
    std::optional<QSslConfiguration> tls;
};

// Opens the WebSocket at `address` by an HTTP/1.1 upgrade written by hand on a TCP (ws) or
// TLS (wss) connection, checks the answer as RFC 6455 asks of a client, and runs the
// WebSocket client on that connection. Throws RelayRefused for any status but 101, and
// RelayConnectError for everything else.
QCoro::Task<std::shared_ptr<WebSocketConnection>> connectRelaySocket(QUrl address,
                                                                     RelayConnectOptions options = {});

} // namespace tamsu
