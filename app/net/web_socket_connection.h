#pragma once

#include "net/web_socket_frames.h"
#include "utils/clock.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <optional>

class QTcpSocket;

namespace tamsu {

// One whole message from the server.
struct WebSocketMessage {
    bool binary = false;
    QString text;    // a text message
    QByteArray data; // a binary message
    // Longer than the connection's limit: read past without keeping it, so text and data are empty.
    bool skipped = false;
};

// The client side of RFC 6455 on a connection whose upgrade has already been answered 101:
// frames to the server masked with keys from the system's secure random source, messages
// from the server read on demand, pings answered, the closing handshake in both directions.
// Reading is pulled by next(), so a reader that is busy with a message lets TCP hold back
// the server rather than this process buffering without end.
class WebSocketConnection {
public:
    // Most bytes queued on the socket before drained() waits.
    static constexpr qint64 kWriteHighWater = 4 * 1024 * 1024;
    // How long close() waits for the server to end the connection.
    static constexpr std::chrono::milliseconds kCloseWait{5000};

    // Takes the socket over, with any bytes that followed the upgrade answer still unread in it.
    WebSocketConnection(QTcpSocket *socket, Clock &clock = Clock::system(),
                        qint64 maxMessage = WebSocketReader::kDefaultMaxMessage);
    ~WebSocketConnection();
    WebSocketConnection(const WebSocketConnection &) = delete;
    WebSocketConnection &operator=(const WebSocketConnection &) = delete;

    // The next message; nothing once the connection has ended (a close from either side, a
    // broken rule, a lost connection). One reader at a time.
    QCoro::Task<std::optional<WebSocketMessage>> next();
    // Each writes one frame; false when the connection can no longer send.
    bool sendText(const QString &text);
    bool sendBinary(QByteArrayView data);
    // Completes once the socket's queue is below kWriteHighWater or the connection is gone.
    QCoro::Task<void> drained();
    // Sends a close frame with `code` and waits (at most kCloseWait) for the server to end the
    // connection, then cuts it.
    QCoro::Task<void> close(quint16 code = WebSocketCloseCode::normal);

    bool canSend() const;
    // The most bytes of the server's messages held at once (the socket's own read buffer aside).
    qint64 peakHeldBytes() const { return m_reader.peakHeld(); }
    // Why reading ended, when it ended through a fault rather than a close.
    const std::optional<QString> &failure() const { return m_failure; }

private:
    bool sendFrame(WebSocketOpcode opcode, QByteArrayView payload);
    void end(std::optional<QString> failure);

    QTcpSocket *m_socket;
    Clock &m_clock;
    WebSocketReader m_reader;
    bool m_closeSent = false;
    bool m_ended = false;
    std::optional<QString> m_failure;
};

} // namespace tamsu
