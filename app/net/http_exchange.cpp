/*
 * Sends one request on its own socket and feeds the answer to an HttpAnswerReader, one bounded
 * piece at a time. start() wires the socket's signals and writes the request once the connection
 * can carry it. onReadyRead() checks the header and body bounds after each piece, while onClosed()
 * and socket errors settle how the answer ended. finish() acts at most once: it closes the socket
 * and emits finished later on the event loop.
 */
#include "net/http_exchange.h"

namespace tamsu {

namespace {

// What the socket holds back until it is read; beyond it the peer waits, so that neither an
// endless header block nor an endless body gets further than its bound.
constexpr qint64 kReadBuffer = 64 * 1024;

// Names a bound in its largest whole unit: 65536 gives "64 KiB", 1048576 gives "1 MiB", 1500 gives
// "1500 bytes".
QString describeBytes(qint64 bytes)
{
    if (bytes % (1024 * 1024) == 0)
        return QStringLiteral("%1 MiB").arg(bytes / (1024 * 1024));
    if (bytes % 1024 == 0)
        return QStringLiteral("%1 KiB").arg(bytes / 1024);
    return QStringLiteral("%1 bytes").arg(bytes);
}

} // namespace

HttpExchange::HttpExchange(Request request, Limits limits)
    : m_request(std::move(request))
    , m_limits(limits)
    , m_reader(HttpAnswerReader::Options{.maxHeaderBytes = limits.headerBytes})
{
}

HttpExchange::~HttpExchange()
{
    m_socket.disconnect(this);
    m_socket.abort();
}

QByteArray HttpExchange::requestBytes() const
{
    const QUrl &url = m_request.url;
    QByteArray target = url.path(QUrl::FullyEncoded).toUtf8();
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toUtf8();
    // Host takes the URL's authority without its user info, so a port written in the URL is kept
    // and a name and password never reach the peer.
    QByteArray bytes = m_request.method + ' ' + target + " HTTP/1.1\r\nHost: " +
                       url.adjusted(QUrl::RemoveUserInfo).authority(QUrl::FullyEncoded).toUtf8() + "\r\n";
    for (const QByteArray &field : m_request.fields)
        bytes += field + "\r\n";
    // A non-empty body is always announced, and a method other than GET or HEAD announces even an
    // empty one, so a POST without a body sends "Content-Length: 0".
    if (!m_request.body.isEmpty() || (m_request.method != "GET" && m_request.method != "HEAD"))
        bytes += "Content-Length: " + QByteArray::number(m_request.body.size()) + "\r\n";
    // With Connection: close the peer ends the connection after its answer, which frames a body
    // sent without a length.
    bytes += "Accept-Encoding: identity\r\nConnection: close\r\n\r\n" + m_request.body;
    return bytes;
}

void HttpExchange::start()
{
    const bool secure = m_request.url.scheme() == QLatin1String("https");
    m_socket.setReadBufferSize(kReadBuffer);
    // For https the request waits for the TLS handshake (encrypted); plain connections send on
    // connected.
    connect(&m_socket, secure ? &QSslSocket::encrypted : &QSslSocket::connected, this,
            [this] { m_socket.write(requestBytes()); });
    connect(&m_socket, &QSslSocket::readyRead, this, &HttpExchange::onReadyRead);
    connect(&m_socket, &QSslSocket::disconnected, this, &HttpExchange::onClosed);
    connect(&m_socket, &QSslSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        // A peer closing the connection may be what completes a body framed by that close, so
        // onClosed() decides rather than failing here.
        if (error == QAbstractSocket::RemoteHostClosedError)
            onClosed();
        else
            finish(m_socket.errorString());
    });
    const quint16 port = quint16(m_request.url.port(secure ? 443 : 80));
    if (secure)
        m_socket.connectToHostEncrypted(m_request.url.host(), port);
    else
        m_socket.connectToHost(m_request.url.host(), port);
}

void HttpExchange::abort(const QString &why)
{
    finish(why);
}

QString HttpExchange::readerError() const
{
    // While the head is unread and more than the bound has arrived, the exchange names the bound
    // itself, e.g. "the reply's headers are larger than 64 KiB".
    if (!m_reader.headRead() && m_received > m_limits.headerBytes)
        return QStringLiteral("the reply's headers are larger than ") + describeBytes(m_limits.headerBytes);
    return m_reader.error();
}

void HttpExchange::onReadyRead()
{
    // A piece at a time: the reader refuses a header block that grows too large before the
    // socket's buffer is taken whole.
    while (!m_finished && m_socket.bytesAvailable() > 0) {
        const QByteArray bytes = m_socket.read(kReadBuffer);
        m_received += bytes.size();
        m_reader.feed(bytes);
        // The body stays in the reader, so its size so far is checked after each piece; a body of
        // exactly bodyBytes passes.
        if (m_reader.headRead() && m_reader.body().size() > m_limits.bodyBytes)
            finish(QStringLiteral("the reply is larger than ") + describeBytes(m_limits.bodyBytes));
        else if (m_reader.state() != HttpAnswerReader::State::reading)
            finish(readerError());
    }
}

void HttpExchange::onClosed()
{
    onReadyRead();
    if (m_finished)
        return;
    // Without a final head there is no answer at all, so the reader's own error is replaced by a
    // plain one.
    if (!m_reader.headRead()) {
        m_reader.close();
        finish(QStringLiteral("the connection closed before the answer arrived"));
        return;
    }
    m_reader.close();
    finish(readerError());
}

void HttpExchange::finish(const QString &error)
{
    if (m_finished)
        return;
    m_finished = true;
    m_error = error;
    if (m_error.isEmpty() && m_reader.state() != HttpAnswerReader::State::complete)
        m_error = QStringLiteral("the answer did not complete");
    // Disconnecting before abort() keeps the signals that abort() may raise from reaching this
    // exchange again.
    m_socket.disconnect(this);
    m_socket.abort();
    // Later: the waiting coroutine may delete this exchange as soon as it resumes.
    QMetaObject::invokeMethod(this, &HttpExchange::finished, Qt::QueuedConnection);
}

} // namespace tamsu
