#include "net/web_socket_connection.h"

#include "net/socket_wait.h"

#include <QRandomGenerator>
#include <QTcpSocket>

namespace tamsu {

namespace {

// Qt stops taking bytes from the kernel beyond this, so an unread server waits on TCP.
constexpr qint64 kReadBuffer = 1024 * 1024;
constexpr qint64 kReadChunk = 256 * 1024;

} // namespace

WebSocketConnection::WebSocketConnection(QTcpSocket *socket, Clock &clock, qint64 maxMessage)
    : m_socket(socket)
    , m_clock(clock)
    , m_reader(maxMessage)
{
    m_socket->setParent(nullptr);
    m_socket->setReadBufferSize(kReadBuffer);
}

WebSocketConnection::~WebSocketConnection()
{
    // The last owner may let go from inside one of the socket's own signals.
    m_socket->disconnect();
    m_socket->abort();
    m_socket->deleteLater();
}

bool WebSocketConnection::canSend() const
{
    return !m_ended && !m_closeSent && m_socket->state() == QAbstractSocket::ConnectedState;
}

bool WebSocketConnection::sendText(const QString &text)
{
    return canSend() && sendFrame(WebSocketOpcode::text, text.toUtf8());
}

bool WebSocketConnection::sendBinary(QByteArrayView data)
{
    return canSend() && sendFrame(WebSocketOpcode::binary, data);
}

bool WebSocketConnection::sendFrame(WebSocketOpcode opcode, QByteArrayView payload)
{
    const QByteArray frame = encodeClientFrame(opcode, payload, QRandomGenerator::system()->generate());
    return m_socket->write(frame) == frame.size();
}

QCoro::Task<std::optional<WebSocketMessage>> WebSocketConnection::next()
{
    for (;;) {
        if (m_ended)
            co_return std::nullopt;
        WebSocketReader::Event event = m_reader.next();
        switch (event.kind) {
        case WebSocketReader::Event::textMessage:
            co_return WebSocketMessage{false, std::move(event.text), {}};
        case WebSocketReader::Event::binaryMessage:
            co_return WebSocketMessage{true, {}, std::move(event.payload)};
        case WebSocketReader::Event::skippedText:
            co_return WebSocketMessage{false, {}, {}, true};
        case WebSocketReader::Event::skippedBinary:
            co_return WebSocketMessage{true, {}, {}, true};
        case WebSocketReader::Event::ping:
            if (canSend())
                sendFrame(WebSocketOpcode::pong, event.payload);
            continue;
        case WebSocketReader::Event::pong:
            continue;
        case WebSocketReader::Event::close:
            if (canSend()) {
                const quint16 code = event.closeCode == WebSocketCloseCode::noStatus
                                         ? WebSocketCloseCode::normal
                                         : event.closeCode;
                sendFrame(WebSocketOpcode::close, closePayload(code));
                m_closeSent = true;
            }
            end(std::nullopt);
            co_return std::nullopt;
        case WebSocketReader::Event::failure:
            if (canSend()) {
                sendFrame(WebSocketOpcode::close, closePayload(event.closeCode, event.reason));
                m_closeSent = true;
            }
            end(QStringLiteral("WebSocket protocol error: ") + event.reason);
            co_return std::nullopt;
        case WebSocketReader::Event::needMore:
            break;
        }
        if (m_socket->bytesAvailable() > 0) {
            m_reader.append(m_socket->read(std::min(m_socket->bytesAvailable(), kReadChunk)));
            continue;
        }
        if (m_socket->state() != QAbstractSocket::ConnectedState) {
            // An end without a close frame is only a fault when the socket says so.
            const bool fault = m_socket->error() != QAbstractSocket::UnknownSocketError &&
                               m_socket->error() != QAbstractSocket::RemoteHostClosedError;
            end(fault ? std::optional<QString>(m_socket->errorString()) : std::nullopt);
            co_return std::nullopt;
        }
        SocketSignal signal(m_socket, m_clock, std::nullopt);
        co_await signal;
    }
}

QCoro::Task<void> WebSocketConnection::drained()
{
    while (m_socket->state() == QAbstractSocket::ConnectedState &&
           m_socket->bytesToWrite() > kWriteHighWater) {
        SocketSignal signal(m_socket, m_clock, std::nullopt);
        co_await signal;
    }
}

QCoro::Task<void> WebSocketConnection::close(quint16 code)
{
    if (canSend()) {
        sendFrame(WebSocketOpcode::close, closePayload(code));
        m_closeSent = true;
        m_socket->flush();
    }
    // The server answers the close and ends the connection (RFC 6455 7.1.1).
    const auto deadline = m_clock.now() + kCloseWait;
    while (m_socket->state() != QAbstractSocket::UnconnectedState) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - m_clock.now());
        if (left.count() <= 0)
            break;
        SocketSignal signal(m_socket, m_clock, left);
        if (!co_await signal)
            break;
    }
    m_socket->abort();
    m_ended = true;
}

void WebSocketConnection::end(std::optional<QString> failure)
{
    m_ended = true;
    m_failure = std::move(failure);
    // Frames already queued (a close answer) still go out before the socket closes, and are
    // handed to the system now: the owner may let go of this connection as soon as reading ends,
    // and the socket is then cut with whatever it still holds.
    m_socket->flush();
    m_socket->disconnectFromHost();
}

} // namespace tamsu
