/*
 * Builds the relay addresses for a room: the phone page link, and the WebSocket address with its
 * role and optional token. Also makes random room ids, and opens the relay socket, turning an HTTP
 * refusal into RelayRefused so callers can tell it apart from other failures.
 */
#include "studio/phone/relay.h"

#include "studio/config.h"

#include <QRandomGenerator>

namespace tamsu {

namespace {

// Unreserved characters (RFC 3986) stay; everything else is percent-encoded, a blank as %20.
QByteArray encodeQueryValue(const QString &value)
{
    return QUrl::toPercentEncoding(value);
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
    // Only a base with the exact scheme "http" gets plain "ws"; "https" or any other scheme gets
    // "wss".
    uri.setScheme(base.scheme() == QLatin1String("http") ? QStringLiteral("ws") : QStringLiteral("wss"));
    uri.setHost(base.host());
    if (base.port() != -1)
        uri.setPort(base.port());
    uri.setPath(QStringLiteral("/ws/") + room);
    QByteArray query = "role=" + encodeQueryValue(role);
    if (token)
        query += "&token=" + encodeQueryValue(*token);
    // The query is already percent-encoded by encodeQueryValue, so it is handed over as encoded
    // text in strict mode.
    uri.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return uri;
}

QString newRoomId()
{
    // 16 bytes become 32 hex characters through toHex, giving each room id 128 random bits.
    QByteArray bytes(16, Qt::Uninitialized);
    for (char &byte : bytes)
        byte = static_cast<char>(QRandomGenerator::system()->bounded(256));
    return QString::fromLatin1(bytes.toHex());
}

QCoro::Task<std::shared_ptr<WebSocketConnection>> connectRelaySocket(QUrl address,
                                                                     RelayConnectOptions options)
{
    // Replaces any serverName the caller passed, so that every failure text names the relay.
    options.serverName = QStringLiteral("the relay");
    try {
        auto connecting = connectWebSocket(std::move(address), std::move(options));
        co_return co_await connecting;
    } catch (const WebSocketRefused &refused) {
        throw RelayRefused(refused.status());
    }
}

} // namespace tamsu
