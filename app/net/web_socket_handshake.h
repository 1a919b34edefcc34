#pragma once

// Qt's headers come first: moc cannot read the standard library's <concepts> before them.
#include <QByteArray>
#include <QByteArrayView>
#include <QCoro/QCoroTask>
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

// The server answered the upgrade with `status` instead of 101. what(): "WebSocketRefused(<status>)".
class WebSocketRefused : public std::runtime_error {
public:
    explicit WebSocketRefused(int status)
        : WebSocketRefused(status, "WebSocketRefused")
    {
    }
    int status() const { return m_status; }

protected:
    // what() names the refusal `kind`: "<kind>(<status>)".
    WebSocketRefused(int status, const char *kind);

private:
    int m_status;
};

// Any other failure to open the WebSocket: lookup, connection, TLS, time-out, a bad answer.
class WebSocketConnectError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The Sec-WebSocket-Accept value a server must answer to `key` (RFC 6455 4.2.2).
QByteArray webSocketAccept(QByteArrayView key);

struct WebSocketConnectOptions {
    // Each of the three waits (connection, answer head, the refused answer's body) is
    // limited to this.
    std::chrono::milliseconds timeout{20000};
    Clock *clock = nullptr; // the system clock when null
    // For wss: the TLS settings; Qt's defaults (the system's trust store, the peer verified
    // against the host name) when not set.
    std::optional<QSslConfiguration> tls;
    // How the failure texts name the server ("<name>'s answer is not HTTP/1.1").
    QString serverName = QStringLiteral("the server");
};

// Opens the WebSocket at `address` by an HTTP/1.1 upgrade written by hand on a TCP (ws) or
// TLS (wss) connection, checks the answer as RFC 6455 asks of a client, and runs the
// WebSocket client on that connection, with the bytes that followed the answer's head. Throws
// WebSocketRefused for any status but 101, and WebSocketConnectError for everything else.
QCoro::Task<std::shared_ptr<WebSocketConnection>> connectWebSocket(QUrl address,
                                                                   WebSocketConnectOptions options = {});

} // namespace tamsu
