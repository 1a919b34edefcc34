#include "net/http_answer_reader.h"

#include <algorithm>

namespace tamsu {

namespace {

bool isDigits(QByteArrayView text)
{
    if (text.isEmpty())
        return false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// An interim answer (100 Continue, 103 Early Hints) comes before the real one.
bool isInterim(int status)
{
    return status >= 100 && status <= 199;
}

} // namespace

HttpAnswerReader::State HttpAnswerReader::fail(const QString &why)
{
    if (m_state == State::reading) {
        m_state = State::failed;
        m_error = why;
    }
    return m_state;
}

void HttpAnswerReader::consume(qsizetype count)
{
    m_read += count;
    m_searchFrom = 0;
}

std::optional<QByteArrayView> HttpAnswerReader::takeLine()
{
    // The same limit however the bytes were split: a line ending could still start within it.
    const QByteArrayView bytes = unread();
    const qsizetype end = bytes.indexOf("\r\n", m_searchFrom);
    if (end > kMaxHeaderBytes || (end < 0 && bytes.size() >= kMaxHeaderBytes + 2)) {
        fail(QStringLiteral("the answer's lines are too long"));
        return std::nullopt;
    }
    if (end < 0) {
        // Bytes that arrive one by one are searched once, not again with every byte.
        m_searchFrom = std::max<qsizetype>(0, bytes.size() - 1);
        return std::nullopt;
    }
    consume(end + 2);
    return bytes.first(end);
}

std::optional<QByteArray> HttpAnswerReader::header(QByteArrayView name) const
{
    const QByteArray lower = name.toByteArray().toLower();
    for (const auto &[key, value] : m_headers) {
        if (key == lower)
            return value;
    }
    return std::nullopt;
}

HttpAnswerReader::State HttpAnswerReader::feed(QByteArrayView bytes)
{
    if (m_state != State::reading)
        return m_state;
    if (m_read > 0 && m_read >= m_pending.size() - m_read) {
        m_pending.remove(0, m_read);
        m_read = 0;
    }
    m_pending.append(bytes);
    for (;;) {
        switch (m_part) {
        case Part::head:
            if (!readHead())
                return m_state;
            break;
        case Part::fixedBody:
        case Part::chunkData: {
            const QByteArrayView bytes = unread();
            const qsizetype take = qsizetype(std::min<qint64>(m_left, bytes.size()));
            m_body.append(bytes.first(take));
            consume(take);
            m_left -= take;
            if (m_left > 0)
                return m_state;
            m_part = m_part == Part::fixedBody ? Part::done : Part::chunkEnd;
            break;
        }
        case Part::chunkEnd: {
            const std::optional<QByteArrayView> line = takeLine();
            if (!line)
                return m_state;
            if (!line->isEmpty())
                return fail(QStringLiteral("a chunk runs past its size"));
            m_part = Part::chunkSize;
            break;
        }
        case Part::chunkSize:
            if (!readChunkSize())
                return m_state;
            break;
        case Part::trailer: {
            const std::optional<QByteArrayView> line = takeLine();
            if (!line)
                return m_state;
            if (line->isEmpty())
                m_part = Part::done;
            break;
        }
        case Part::bodyToClose:
            m_body.append(unread());
            m_pending.clear();
            m_read = 0;
            return m_state;
        case Part::done:
            // Bytes after the answer (the connection is closed after one answer) are ignored.
            m_pending.clear();
            m_read = 0;
            m_state = State::complete;
            return m_state;
        }
        if (m_state != State::reading)
            return m_state;
    }
}

HttpAnswerReader::State HttpAnswerReader::close()
{
    if (m_state != State::reading)
        return m_state;
    if (m_part == Part::bodyToClose) {
        m_state = State::complete;
        return m_state;
    }
    if (m_part == Part::done)
        return feed({});
    return fail(m_part == Part::head ? QStringLiteral("the connection closed before an answer")
                                     : QStringLiteral("the connection closed in the middle of the answer"));
}

bool HttpAnswerReader::readHead()
{
    const QByteArrayView bytes = unread();
    const qsizetype end = bytes.indexOf("\r\n\r\n", m_searchFrom);
    if (end > kMaxHeaderBytes || (end < 0 && bytes.size() >= kMaxHeaderBytes + 4)) {
        fail(QStringLiteral("the answer's header is too long"));
        return false;
    }
    if (end < 0) {
        m_searchFrom = std::max<qsizetype>(0, bytes.size() - 3);
        return false;
    }
    const QList<QByteArray> lines = bytes.first(end).toByteArray().split('\n');
    consume(end + 4);

    // "HTTP/1.1 200 OK"
    QByteArray statusLine = lines.first();
    if (statusLine.endsWith('\r'))
        statusLine.chop(1);
    const QList<QByteArray> parts = statusLine.split(' ');
    if (parts.size() < 2 || !parts[0].startsWith("HTTP/1.") || parts[1].size() != 3 || !isDigits(parts[1])) {
        fail(QStringLiteral("the answer has no HTTP/1 status line"));
        return false;
    }
    m_status = parts[1].toInt();
    m_headers.clear();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (line.endsWith('\r'))
            line.chop(1);
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) {
            fail(QStringLiteral("the answer has a malformed header field"));
            return false;
        }
        m_headers.append({line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed()});
    }
    if (isInterim(m_status))
        return true; // the real answer's head follows
    return startBody();
}

bool HttpAnswerReader::startBody()
{
    const std::optional<QByteArray> coding = header("transfer-encoding");
    const std::optional<QByteArray> length = header("content-length");
    if (m_status == 204 || m_status == 304) {
        m_part = Part::done;
    } else if (coding) {
        // Chunked must be the last coding; anything else ends with the connection.
        m_part = coding->toLower().trimmed().endsWith("chunked") ? Part::chunkSize : Part::bodyToClose;
    } else if (length) {
        bool ok = false;
        m_left = isDigits(*length) ? length->toLongLong(&ok) : -1;
        if (!ok || m_left < 0) {
            fail(QStringLiteral("the answer's Content-Length is no length"));
            return false;
        }
        m_part = m_left == 0 ? Part::done : Part::fixedBody;
    } else {
        m_part = Part::bodyToClose;
    }
    return true;
}

bool HttpAnswerReader::readChunkSize()
{
    const std::optional<QByteArrayView> line = takeLine();
    if (!line)
        return false;
    // "1a2b" or "1a2b;extension=value"
    const qsizetype semicolon = line->indexOf(';');
    const QByteArrayView digits = (semicolon < 0 ? *line : line->first(semicolon)).trimmed();
    if (digits.isEmpty() || digits.size() > 15) {
        fail(QStringLiteral("a chunk size is no size"));
        return false;
    }
    qint64 size = 0;
    for (char c : digits) {
        const int value = hexValue(c);
        if (value < 0) {
            fail(QStringLiteral("a chunk size is no size"));
            return false;
        }
        size = size * 16 + value;
    }
    m_left = size;
    m_part = size == 0 ? Part::trailer : Part::chunkData;
    return true;
}

} // namespace tamsu
