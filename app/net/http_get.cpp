/*
 * Sends a fixed GET and passes each batch of the socket's bytes to an HttpAnswerReader with
 * default (strict) options. Each piece of body is announced through bodyArrived as soon as it is
 * read. Closes and socket errors end in finish(), which runs once, closes the socket and emits
 * finished later on the event loop.
 */
#include "net/http_get.h"

namespace tamsu {

namespace {

// What the socket holds back until it is read; the peer waits beyond it.
constexpr qint64 kReadBuffer = 1024 * 1024;

} // namespace

HttpGet::HttpGet(QUrl url, const QByteArrayList &fields)
    : m_url(std::move(url))
    , m_fields(fields)
{
}

QByteArray HttpGet::requestBytes() const
{
    QByteArray target = m_url.path(QUrl::FullyEncoded).toUtf8();
    if (target.isEmpty())
        target = "/";
    if (m_url.hasQuery())
        target += '?' + m_url.query(QUrl::FullyEncoded).toUtf8();
    QByteArray request = "GET " + target + " HTTP/1.1\r\nHost: " +
                         m_url.adjusted(QUrl::RemoveUserInfo).authority(QUrl::FullyEncoded).toUtf8() + "\r\n";
    for (const QByteArray &field : m_fields)
        request += field + "\r\n";
    request += "Accept: */*\r\nAccept-Encoding: identity\r\nConnection: close\r\n\r\n";
    return request;
}

void HttpGet::start()
{
    const bool secure = m_url.scheme() == QLatin1String("https");
    // The socket stops taking bytes at 1 MiB unread, so the peer waits while the body is not
    // taken.
    m_socket.setReadBufferSize(kReadBuffer);
    connect(&m_socket, secure ? &QSslSocket::encrypted : &QSslSocket::connected, this,
            [this] { m_socket.write(requestBytes()); });
    connect(&m_socket, &QSslSocket::readyRead, this, &HttpGet::onReadyRead);
    connect(&m_socket, &QSslSocket::disconnected, this, &HttpGet::onClosed);
    connect(&m_socket, &QSslSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (error == QAbstractSocket::RemoteHostClosedError)
            onClosed();
        else
            finish(m_socket.errorString());
    });
    const quint16 port = quint16(m_url.port(secure ? 443 : 80));
    if (secure)
        m_socket.connectToHostEncrypted(m_url.host(), port);
    else
        m_socket.connectToHost(m_url.host(), port);
}

void HttpGet::abort(const QString &why)
{
    finish(why);
}

void HttpGet::read(QByteArrayView bytes)
{
    m_reader.feed(bytes);
    // Emitted synchronously: a listener that takes the body keeps memory bounded, and one that
    // calls abort() sets m_finished before onReadyRead() checks it.
    if (m_reader.headRead() && !m_reader.body().isEmpty())
        Q_EMIT bodyArrived();
}

void HttpGet::onReadyRead()
{
    read(m_socket.readAll());
    // The exchange ends as soon as the reader stops reading, complete or failed, without waiting
    // for the peer to close.
    if (!m_finished && m_reader.state() != HttpAnswerReader::State::reading)
        finish(m_reader.error());
}

void HttpGet::onClosed()
{
    // Bytes still buffered are fed first, so a body framed by the close is whole before close()
    // judges it.
    read(m_socket.readAll());
    if (m_finished)
        return;
    finish(m_reader.close() == HttpAnswerReader::State::complete ? QString() : m_reader.error());
}

void HttpGet::finish(const QString &error)
{
    if (m_finished)
        return;
    m_finished = true;
    m_error = error;
    // An empty reason, as from abort(""), still leaves an error unless the reader is complete.
    if (m_error.isEmpty() && m_reader.state() != HttpAnswerReader::State::complete)
        m_error = QStringLiteral("the answer did not complete");
    m_socket.disconnect(this);
    m_socket.abort();
    // Later: the waiting coroutine may delete this exchange as soon as it resumes.
    QMetaObject::invokeMethod(this, &HttpGet::finished, Qt::QueuedConnection);
}

} // namespace tamsu
