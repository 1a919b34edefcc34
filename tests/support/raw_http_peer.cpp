/*
 * Accepts plain or TLS connections on loopback. Per connection it buffers bytes until the end of
 * the headers, records them, writes the fixed answer, then closes or keeps the socket. Sockets are
 * parented to the peer and deleted once they disconnect.
 */
#include "support/raw_http_peer.h"

#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>

namespace tamsu::test {

RawHttpPeer::RawHttpPeer(std::optional<TestCertificate> tls, QObject *parent)
    : QObject(parent)
{
    if (tls) {
        auto *server = new QSslServer;
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(tls->certificate);
        configuration.setPrivateKey(tls->key);
        // Clients are not asked for certificates.
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        server->setSslConfiguration(configuration);
        m_server.reset(server);
    } else {
        m_server = std::make_unique<QTcpServer>();
    }
    connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this, [this] {
        // Drains every pending connection on each signal.
        while (QTcpSocket *socket = m_server->nextPendingConnection())
            serve(socket);
    });
}

RawHttpPeer::~RawHttpPeer()
{
    // Drops the held connections at once, without flushing.
    for (QTcpSocket *socket : std::as_const(m_open))
        socket->abort();
}

bool RawHttpPeer::listen(quint16 port)
{
    return m_server->listen(QHostAddress::LocalHost, port);
}

quint16 RawHttpPeer::port() const
{
    return m_server->serverPort();
}

void RawHttpPeer::serve(QTcpSocket *socket)
{
    socket->setParent(this);
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
        // Only the first request on a connection is answered; later bytes are ignored.
        if (buffer->endsWith("\r\n\r\n"))
            return;
        buffer->append(socket->readAll());
        const qsizetype end = buffer->indexOf("\r\n\r\n");
        if (end < 0)
            return;
        // Any body bytes after the empty line are left out of the record.
        buffer->truncate(end + 4);
        requests << *buffer;
        socket->write(answer);
        socket->flush();
        if (onRequest)
            onRequest(socket);
        if (holdOpen) {
            m_open << socket;
            // Held sockets leave m_open once deleteLater destroys them after the peer disconnects.
            connect(socket, &QObject::destroyed, this, [this, socket] { m_open.removeAll(socket); });
            return;
        }
        socket->disconnectFromHost();
    });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
}

} // namespace tamsu::test
