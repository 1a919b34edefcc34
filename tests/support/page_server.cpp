/*
 * Serves test pages from two QAbstractHttpServer listeners on loopback, one plain and one with
 * TLS, both reporting to the same PageServer. A Listener turns each request into a ServedRequest
 * and calls answer(). answer() records the request and picks a handler by exact path, so the query
 * never selects a handler. start() makes the certificate and its key hash, which
 * configureWebEngine() and trustForQtNetwork() then rely on, so those come after a successful
 * start().
 */
#include "support/page_server.h"

#include "support/test_certificate.h"

#include <QAbstractHttpServer>
#include <QCryptographicHash>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTcpSocket>

namespace tamsu::test {

QByteArray ServedRequest::header(const QByteArray &name) const
{
    // Matches case-insensitively and returns the first match; an absent field and an empty value
    // both give an empty array.
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

class PageServer::Listener : public QAbstractHttpServer {
public:
    explicit Listener(PageServer *owner)
        : m_owner(owner)
    {
    }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        QHttpServerResponder responder = makeResponder(request, socket);
        // Any method missing from this table is recorded as "OTHER".
        static const QHash<QHttpServerRequest::Method, QByteArray> methods{
            {QHttpServerRequest::Method::Get, "GET"},       {QHttpServerRequest::Method::Post, "POST"},
            {QHttpServerRequest::Method::Head, "HEAD"},     {QHttpServerRequest::Method::Put, "PUT"},
            {QHttpServerRequest::Method::Delete, "DELETE"}, {QHttpServerRequest::Method::Options, "OPTIONS"}};
        // Keeps only path and query, dropping scheme, host and port, so both listeners share the
        // same handlers and records.
        QUrl target;
        target.setPath(request.url().path());
        target.setQuery(request.url().query());
        m_owner->answer(ServedRequest{methods.value(request.method(), "OTHER"), target, request.headers(),
                                      request.body()},
                        responder);
        // As an HTTP/1.1 server must, and as clients that read an answer until the end of the
        // connection (the request proxy) need: this server would keep the connection open.
        if (request.value("connection").compare("close", Qt::CaseInsensitive) == 0)
            socket->disconnectFromHost();
        // True tells the base class the request was answered, so missingHandler is not used for
        // it.
        return true;
    }
    void missingHandler(const QHttpServerRequest &, QTcpSocket *) override {}

private:
    PageServer *m_owner;
};

// Each listener keeps a plain pointer back to this object; the unique_ptr members destroy them
// along with it.
PageServer::PageServer(QObject *parent)
    : QObject(parent)
    , m_http(std::make_unique<Listener>(this))
    , m_https(std::make_unique<Listener>(this))
{
}

// Defined here, where Listener is a complete type, as destroying its unique_ptr requires.
PageServer::~PageServer() = default;

bool PageServer::makeCertificate(const QStringList &hostNames)
{
    // Loopback and localhost are always named, so httpsUrl and the localhost form both match.
    // Passing {"a.test"} gives three names.
    QStringList names{QStringLiteral("IP:127.0.0.1"), QStringLiteral("DNS:localhost")};
    for (const QString &host : hostNames)
        names << QStringLiteral("DNS:") + host;
    const std::optional<TestCertificate> made = TestCertificate::make(names);
    if (!made)
        return false;
    // Only the HTTPS listener gets TLS; the HTTP one stays plain.
    m_https->sslSetup(made->certificate, made->key);
    m_certificate = made->certificate;
    m_key = made->key;
    // The engine trusts a certificate by the SHA-256 of its public key's DER form.
    const QByteArray der = made->certificate.publicKey().toDer();
    // This base64 text is what configureWebEngine() hands to Chromium.
    m_spkiHash = QCryptographicHash::hash(der, QCryptographicHash::Sha256).toBase64();
    // Fails on an empty key encoding even though the listener has already been given the
    // certificate.
    return !der.isEmpty();
}

bool PageServer::start(const QStringList &hostNames)
{
    if (!makeCertificate(hostNames))
        return false;
    m_httpPort = m_http->listen(QHostAddress::LocalHost);
    m_httpsPort = m_https->listen(QHostAddress::LocalHost);
    // listen() without a port picks a free one and reports 0 on failure.
    return m_httpPort != 0 && m_httpsPort != 0;
}

void PageServer::setPage(const QString &path, ServedPage page)
{
    // The page is captured by value, so every request gets the same copy.
    setHandler(path, [page](const ServedRequest &) { return page; });
}

void PageServer::setPage(const QString &path, const QByteArray &html)
{
    ServedPage page;
    page.body = html;
    setPage(path, std::move(page));
}

void PageServer::setHandler(const QString &path, std::function<ServedPage(const ServedRequest &)> handler)
{
    // Replaces any earlier handler for the same path.
    m_handlers.insert(path, std::move(handler));
}

void PageServer::trustForQtNetwork() const
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // Changes the process-wide default, which reaches only configurations taken from it
    // afterwards.
    configuration.addCaCertificate(m_certificate);
    QSslConfiguration::setDefaultConfiguration(configuration);
}

QUrl PageServer::httpUrl(const QString &path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_httpPort).arg(path));
}

QUrl PageServer::httpsUrl(const QString &path) const
{
    return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(m_httpsPort).arg(path));
}

QUrl PageServer::otherOriginUrl(const QString &path) const
{
    return QUrl(QStringLiteral("http://localhost:%1%2").arg(m_httpPort).arg(path));
}

QList<ServedRequest> PageServer::requestsFor(const QString &path) const
{
    QList<ServedRequest> found;
    for (const ServedRequest &request : m_requests) {
        // Compares the exact path, so "/a?x=1" is found under "/a".
        if (request.url.path() == path)
            found.append(request);
    }
    return found;
}

void PageServer::configureWebEngine(const QStringList &httpsHosts) const
{
    QStringList rules;
    for (const QString &host : httpsHosts)
        rules << QStringLiteral("MAP %1 127.0.0.1:%2").arg(host).arg(m_httpsPort);
    rules << QStringLiteral("MAP * ~NOTFOUND") << QStringLiteral("EXCLUDE localhost")
          << QStringLiteral("EXCLUDE 127.0.0.1");
    // Appends to any flags already set; trimmed() drops the leading space when the variable was
    // empty.
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    flags += " --host-resolver-rules=\"" + rules.join(QStringLiteral(", ")).toUtf8() + '"';
    flags += " --ignore-certificate-errors-spki-list=" + m_spkiHash;
    flags += " --disable-background-networking";
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.trimmed());
}

void PageServer::answer(const ServedRequest &request, QHttpServerResponder &responder)
{
    m_requests.append(request);
    const auto handler = m_handlers.constFind(request.url.path());
    const ServedPage page =
        handler != m_handlers.cend() ? (*handler)(request) : ServedPage{"not found", "text/plain", 404, {}};
    responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(page.status));
    if (!page.contentType.isEmpty())
        responder.writeHeader("Content-Type", page.contentType);
    responder.writeHeader("Content-Length", QByteArray::number(page.body.size()));
    responder.writeHeader("Cache-Control", "no-store");
    // Page headers come after the defaults, so a page's own Cache-Control is sent as a second
    // field rather than replacing it.
    for (const auto &[name, value] : page.headers)
        responder.writeHeader(name, value);
    responder.writeBody(page.body);
}

} // namespace tamsu::test
