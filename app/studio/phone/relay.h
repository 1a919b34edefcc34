#pragma once

// Qt's headers come first: moc cannot read the standard library's <concepts> before them.
#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

#include "net/web_socket_handshake.h"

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
class RelayRefused : public WebSocketRefused {
public:
    explicit RelayRefused(int status)
        : WebSocketRefused(status, "RelayRefused")
    {
    }
    // "RelayRefused(<status>)"
    QString text() const { return QString::fromUtf8(what()); }
};

// Any other failure to open the relay socket: lookup, connection, TLS, time-out, a bad answer.
using RelayConnectError = WebSocketConnectError;
// The relay socket's waits and TLS settings; its failure texts always name "the relay".
using RelayConnectOptions = WebSocketConnectOptions;

// Opens the relay's WebSocket at `address` (connectWebSocket). Throws RelayRefused for any
// status but 101, and RelayConnectError for everything else.
QCoro::Task<std::shared_ptr<WebSocketConnection>> connectRelaySocket(QUrl address,
                                                                     RelayConnectOptions options = {});

} // namespace tamsu
