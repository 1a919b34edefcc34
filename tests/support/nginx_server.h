#pragma once

#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QTemporaryDir>

namespace tamsu::test {

// Debian's nginx on 127.0.0.1, started with a private configuration and prefix in a temporary
// folder (no root needed): one TLS port that offers HTTP/2 by ALPN and one that speaks
// HTTP/1.1 over TLS, both with the same locations. Requests are logged with their protocol.
class NginxServer {
public:
    NginxServer() = default;
    ~NginxServer();
    NginxServer(const NginxServer &) = delete;
    NginxServer &operator=(const NginxServer &) = delete;

    // The nginx program; empty when it is not installed.
    static QString program();

    // `locations`: the body of each server block (location blocks); `www` is their root folder
    // (`root` is set to it). Gzip is on for text. False (with the reason in `error()`) when
    // nginx did not start.
    bool start(const QSslCertificate &certificate, const QSslKey &key, const QString &locations);
    quint16 http2Port() const { return m_http2Port; }
    quint16 http1Port() const { return m_http1Port; }
    // The folder served as the root.
    QString www() const { return m_dir.filePath(QStringLiteral("www")); }
    // One line per request: protocol, method, path, status.
    QByteArray accessLog() const;
    const QString &error() const { return m_error; }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_http2Port = 0;
    quint16 m_http1Port = 0;
    QString m_error;
};

} // namespace tamsu::test
