#pragma once

#include "support/test_certificate.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

class QTcpServer;
class QTcpSocket;

namespace tamsu::test {

// A server on 127.0.0.1 that answers every request with bytes the test writes by hand, then
// closes the connection (unless told to hold it open). Over TLS when given a certificate.
// Records each request's bytes up to its empty line.
class RawHttpPeer : public QObject {
    Q_OBJECT
public:
    // `port` 0 takes a free one; another port may be taken already (then listen() fails).
    explicit RawHttpPeer(std::optional<TestCertificate> tls = std::nullopt, QObject *parent = nullptr);
    ~RawHttpPeer() override;

    bool listen(quint16 port = 0);
    quint16 port() const;

    // The answer to every request.
    QByteArray answer;
    // Keep the connection open after writing (a never-ending or slow answer).
    bool holdOpen = false;
    // Called with each request; may write more later through the socket (kept while open).
    std::function<void(QTcpSocket *socket)> onRequest;

    QList<QByteArray> requests;
    // Connections held open that the other side has not closed yet.
    qsizetype openConnections() const { return m_open.size(); }

private:
    void serve(QTcpSocket *socket);

    std::unique_ptr<QTcpServer> m_server;
    QList<QTcpSocket *> m_open;
};

} // namespace tamsu::test
