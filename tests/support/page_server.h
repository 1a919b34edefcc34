#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSslCertificate>
#include <QSslKey>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <functional>
#include <memory>

class QHttpServerResponder;

namespace tamsu::test {

// One request that the page server received.
struct ServedRequest {
    QByteArray method;
    QUrl url; // path and query
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QByteArray header(const QByteArray &name) const;
};

// A page that the page server answers with.
struct ServedPage {
    QByteArray body;
    QByteArray contentType = "text/html; charset=utf-8"; // empty: no Content-Type field
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
};

// Test pages on 127.0.0.1, over HTTP and over HTTPS with a certificate made for the run.
// Inside a test's own web engine, configureWebEngine() makes the HTTPS server answer
// for real host names (the Gemini host, Google's accounts host, ...) and trusts its
// certificate; nothing else on the network is ever looked up.
class PageServer : public QObject {
    Q_OBJECT
public:
    explicit PageServer(QObject *parent = nullptr);
    ~PageServer() override;

    // Makes the certificate (with the openssl tool) and starts both servers. The certificate
    // also names `hostNames`, for clients that check it by name (the request proxy's own
    // connections), not by its key as the engine does.
    bool start(const QStringList &hostNames = {});

    void setPage(const QString &path, ServedPage page);
    void setPage(const QString &path, const QByteArray &html);
    // Answers `path` with whatever the function returns for each request.
    void setHandler(const QString &path, std::function<ServedPage(const ServedRequest &)> handler);

    // The HTTPS server's certificate, for clients to trust.
    const QSslCertificate &certificate() const { return m_certificate; }
    // Its key: another server with both is trusted by the engine as this one is.
    const QSslKey &key() const { return m_key; }

    QUrl httpUrl(const QString &path) const;
    QUrl httpsUrl(const QString &path) const;
    // The same server under another host name of 127.0.0.1 ("localhost"): another origin.
    QUrl otherOriginUrl(const QString &path) const;

    // The requests received for `path`, oldest first.
    QList<ServedRequest> requestsFor(const QString &path) const;

    // Adds the test's Chromium arguments to QTWEBENGINE_CHROMIUM_FLAGS: every host in
    // `httpsHosts` resolves to the HTTPS server, every other name but localhost and
    // 127.0.0.1 fails to resolve, the server's certificate is trusted, and the engine
    // does no background networking. Call it before the first web view is built.
    void configureWebEngine(const QStringList &httpsHosts) const;
    // Makes Qt Network in this process trust the HTTPS server (at 127.0.0.1 or localhost),
    // as the application's own HTTP downloads need. Call it after start().
    void trustForQtNetwork() const;

private:
    class Listener;
    bool makeCertificate(const QStringList &hostNames);
    void answer(const ServedRequest &request, QHttpServerResponder &responder);

    std::unique_ptr<Listener> m_http;
    std::unique_ptr<Listener> m_https;
    quint16 m_httpPort = 0;
    quint16 m_httpsPort = 0;
    QByteArray m_spkiHash;
    QSslCertificate m_certificate;
    QSslKey m_key;
    QHash<QString, std::function<ServedPage(const ServedRequest &)>> m_handlers;
    QList<ServedRequest> m_requests;
};

} // namespace tamsu::test
