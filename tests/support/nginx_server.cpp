/*
 * Runs nginx as a local TLS test server out of a private temporary folder. start() picks two
 * loopback ports and writes the certificate, key and a generated configuration into the folder. It
 * then launches nginx in the foreground with that folder as its prefix and polls until both ports
 * accept connections or the process exits. The destructor stops the process, and accessLog() reads
 * the request lines that nginx wrote in its own log format.
 */
#include "support/nginx_server.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace tamsu::test {

namespace {

// Binds a throwaway listener to port 0 and reads back the port it was given; the listener closes
// on return, so nginx can bind that port next. Returns 0 when listening fails.
quint16 freePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A short write counts as failure, not only a failed open.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

bool accepts(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    // Waits at most 200 ms per attempt, so each round of start()'s poll stays short.
    return socket.waitForConnected(200);
}

} // namespace

NginxServer::~NginxServer()
{
    if (m_process.state() != QProcess::NotRunning) {
        // Asks nginx to stop first, and kills it only if it has not finished within 10 s.
        m_process.terminate();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QString NginxServer::program()
{
    // Looks only in these two folders, not in PATH, and gives an empty string when nginx is in
    // neither.
    return QStandardPaths::findExecutable(QStringLiteral("nginx"),
                                          {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin")});
}

bool NginxServer::start(const QSslCertificate &certificate, const QSslKey &key, const QString &locations)
{
    const QString nginx = program();
    // www() lies inside the temporary folder, so creating it also needs a valid temporary folder.
    if (nginx.isEmpty() || !m_dir.isValid() || !QDir().mkpath(www())) {
        m_error = QStringLiteral("no nginx, or no temporary folder");
        return false;
    }
    m_http2Port = freePort();
    m_http1Port = freePort();
    const QString dir = m_dir.path();
    if (!writeFile(dir + QStringLiteral("/cert.pem"), certificate.toPem()) ||
        !writeFile(dir + QStringLiteral("/key.pem"), key.toPem())) {
        m_error = QStringLiteral("could not write the certificate");
        return false;
    }
    const QString server = QStringLiteral(R"(
    server {
        listen 127.0.0.1:%1 ssl %2;
        ssl_certificate %3/cert.pem;
        ssl_certificate_key %3/key.pem;
        root %3/www;
        %4
    })");
    // daemon off and master_process off keep nginx as the QProcess child itself, so terminate()
    // reaches it. The pid, logs and every temp path sit in the folder, so no root is needed.
    // gzip_min_length 1 compresses even one-byte text bodies.
    const QString config = QStringLiteral(R"(daemon off;
master_process off;
worker_processes 1;
pid %1/nginx.pid;
error_log %1/error.log;
events { worker_connections 64; }
http {
    log_format protocol '$server_protocol $request_method $uri $status';
    access_log %1/access.log protocol;
    client_body_temp_path %1/body;
    proxy_temp_path %1/proxy;
    fastcgi_temp_path %1/fastcgi;
    uwsgi_temp_path %1/uwsgi;
    scgi_temp_path %1/scgi;
    types { text/plain txt; text/csv csv; application/octet-stream bin; }
    default_type application/octet-stream;
    gzip on;
    gzip_types text/plain text/csv;
    gzip_min_length 1;
    %2
    %3
}
)")
                               .arg(dir, server.arg(m_http2Port).arg(QStringLiteral("http2"), dir, locations),
                                    server.arg(m_http1Port).arg(QString(), dir, locations));
    if (!writeFile(dir + QStringLiteral("/nginx.conf"), config.toUtf8())) {
        m_error = QStringLiteral("could not write the configuration");
        return false;
    }
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // -e sends errors from before the configuration is read into the folder too, not to a system
    // log.
    m_process.start(nginx,
                    {QStringLiteral("-p"), dir, QStringLiteral("-c"), dir + QStringLiteral("/nginx.conf"),
                     QStringLiteral("-e"), dir + QStringLiteral("/error.log")});
    // Waits up to 30 s. An early exit means nginx rejected its configuration or ports, so its
    // merged output plus error.log becomes the reason.
    const QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        if (m_process.state() == QProcess::NotRunning) {
            QFile log(dir + QStringLiteral("/error.log"));
            // If the log cannot be opened, readAll() gives nothing and only the process output
            // remains.
            log.open(QIODevice::ReadOnly);
            m_error = QString::fromUtf8(m_process.readAll() + log.readAll());
            return false;
        }
        // A plain TCP connect, with no TLS handshake, is enough to know a port is listening.
        if (accepts(m_http2Port) && accepts(m_http1Port))
            return true;
        QThread::msleep(50);
    }
    m_error = QStringLiteral("nginx did not listen in time");
    return false;
}

QByteArray NginxServer::accessLog() const
{
    QFile log(m_dir.filePath(QStringLiteral("access.log")));
    // Empty when nginx has not written the log yet.
    return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
}

} // namespace tamsu::test
