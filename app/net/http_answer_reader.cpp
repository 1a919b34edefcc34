/*
 * Parses one HTTP/1 answer from bytes fed in arbitrary pieces. feed appends the bytes to a buffer
 * and runs a state machine over the head, a fixed-length body, chunk sizes, data and ends, the
 * trailer, or a body that lasts until close, stopping when the answer completes or fails; close
 * marks the end of input. Bytes are consumed by advancing a read offset, and a search offset
 * avoids scanning the same bytes again for line ends. The head is read under one of three rule
 * sets, and startBody chooses how the body is framed. The first failure sticks, and later calls
 * return the same state.
 */
#include "net/http_answer_reader.h"

#include "net/http_numbers.h"

#include <QRegularExpression>

#include <algorithm>

namespace tamsu {

namespace {

// Shared by both ways a chunk size can be malformed.
const QString kNotHex = QStringLiteral("chunk size is not a hexadecimal number");

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // -1 marks a byte that is not a hexadecimal digit.
    return -1;
}

// An interim answer (100 Continue, 103 Early Hints) comes before the real one.
bool isInterim(int status)
{
    return status >= 100 && status <= 199;
}

// HTTP defines the classes 1xx to 5xx; a status outside them says nothing a reader can act on.
bool isKnownStatus(int status)
{
    return status >= 100 && status <= 599;
}

// Chunked must be the last coding; anything else ends with the connection.
bool isChunked(const QByteArray &transferEncoding)
{
    const QList<QByteArray> codings = transferEncoding.toLower().split(',');
    // split always yields at least one entry, so last() has an entry even for an empty value;
    // "gzip, chunked" counts as chunked, "chunked, gzip" does not.
    return codings.last().trimmed() == "chunked";
}

} // namespace

HttpAnswerReader::State HttpAnswerReader::fail(const QString &why)
{
    // Only the first failure's reason is kept, and an answer that has completed stays complete.
    if (m_state == State::reading) {
        m_state = State::failed;
        m_error = why;
    }
    return m_state;
}

bool HttpAnswerReader::failUnknownStatus()
{
    fail(QStringLiteral("the answer's status is not one of 100 to 599"));
    return false;
}

void HttpAnswerReader::consume(qsizetype count)
{
    m_read += count;
    // The search offset is relative to the unread bytes, so it starts over once they move.
    m_searchFrom = 0;
}

std::optional<QByteArrayView> HttpAnswerReader::takeLine()
{
    // The same limit however the bytes were split: a line ending could still start within it.
    const QByteArrayView bytes = unread();
    const qsizetype end = bytes.indexOf("\r\n", m_searchFrom);
    // With a limit of 8 and ten unread bytes that hold no CR LF, any CR LF still to come would
    // start at 9 or later, past the limit, so the line fails now.
    if (end > m_options.maxHeaderBytes || (end < 0 && bytes.size() >= m_options.maxHeaderBytes + 2)) {
        fail(QStringLiteral("a line of the answer is too long"));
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

std::optional<QByteArray> HttpAnswerReader::headerList(QByteArrayView name) const
{
    const QByteArray lower = name.toByteArray().toLower();
    std::optional<QByteArray> joined;
    for (const auto &[key, value] : m_fields) {
        if (key == lower)
            joined = joined ? *joined + ", " + value : value;
    }
    return joined;
}

std::optional<QByteArray> HttpAnswerReader::header(QByteArrayView name) const
{
    const QByteArray lower = name.toByteArray().toLower();
    for (const auto &[key, value] : m_headers) {
        // m_headers holds one entry per name, with the last value received.
        if (key == lower)
            return value;
    }
    return std::nullopt;
}

HttpAnswerReader::State HttpAnswerReader::feed(QByteArrayView bytes)
{
    if (m_state != State::reading)
        return m_state;
    m_received = m_received || !bytes.isEmpty();
    // The consumed prefix is dropped once it is at least as long as the unread rest: with 100
    // bytes buffered and 60 read, the 60 are removed. This keeps removals rare while fed pieces
    // are small.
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
            // Takes what is available, up to what the body or chunk still needs; the rest stays
            // for the next part.
            const qsizetype take = qsizetype(std::min<qint64>(m_left, bytes.size()));
            m_body.append(bytes.first(take));
            consume(take);
            m_left -= take;
            if (m_left > 0)
                return m_state;
            // A finished chunk still owes its CR LF before the next size line.
            m_part = m_part == Part::fixedBody ? Part::done : Part::chunkEnd;
            break;
        }
        case Part::chunkEnd: {
            const std::optional<QByteArrayView> line = takeLine();
            if (!line)
                return m_state;
            if (!line->isEmpty())
                return fail(QStringLiteral("chunk does not end where its size says"));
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
            // Trailer fields are skipped, and an empty line ends the answer.
            if (line->isEmpty())
                m_part = Part::done;
            break;
        }
        case Part::bodyToClose:
            // Without a length, every byte is body until close is called.
            m_body.append(unread());
            m_pending.clear();
            m_read = 0;
            return m_state;
        case Part::done:
            // Bytes after the answer (the connection is closed after one answer) are dropped.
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
    switch (m_part) {
    case Part::bodyToClose:
        m_state = State::complete;
        return m_state;
    case Part::done:
        // Feeding no bytes runs the done step, which completes the answer.
        return feed({});
    case Part::head:
        // "no bytes" appears only when nothing at all was fed; otherwise the head began but its
        // blank line never came.
        return fail(m_received ? QStringLiteral("no end of the header block") : QStringLiteral("no bytes"));
    case Part::fixedBody:
        // A part of a file, a script or a style sheet must not pass for the whole.
        return fail(
            QStringLiteral("body cut short: %1 of %2 bytes").arg(m_announced - m_left).arg(m_announced));
    case Part::chunkData:
        return fail(QStringLiteral("chunk longer than the body that arrived"));
    case Part::chunkEnd:
        return fail(QStringLiteral("chunk does not end where its size says"));
    case Part::chunkSize:
        return fail(QStringLiteral("chunk size line cut short"));
    case Part::trailer:
        return fail(QStringLiteral("the trailer did not end"));
    }
    return m_state;
}

bool HttpAnswerReader::readHead()
{
    const QByteArrayView bytes = unread();
    const qsizetype end = bytes.indexOf("\r\n\r\n", m_searchFrom);
    // This uses the same bound as a single line, with the four-byte CR LF CR LF terminator; the
    // search restarts three bytes back so that a terminator split across pieces is still found.
    if (end > m_options.maxHeaderBytes || (end < 0 && bytes.size() >= m_options.maxHeaderBytes + 4)) {
        fail(QStringLiteral("header block too large"));
        return false;
    }
    if (end < 0) {
        m_searchFrom = std::max<qsizetype>(0, bytes.size() - 3);
        return false;
    }
    const std::optional<QList<QByteArray>> lines = headLines(bytes.first(end));
    // The head is consumed before its lines are checked; a failure in them has already set the
    // state.
    consume(end + 4);
    if (!lines)
        return false;

    if (!readStatusLine(lines->first()))
        return false;
    // Cleared for each head, so after an interim 100 answer only the final answer's fields remain.
    m_headers.clear();
    m_fields.clear();
    for (qsizetype i = 1; i < lines->size(); ++i) {
        if (!readField(lines->at(i)))
            return false;
    }
    if (m_options.headOnly) {
        m_part = Part::done;
        m_state = State::complete;
        return false; // what follows the head is not this answer's
    }
    if (isInterim(m_status))
        return true; // the real answer's head follows
    return startBody();
}

std::optional<QList<QByteArray>> HttpAnswerReader::headLines(QByteArrayView head)
{
    // Outside the exact rules, a bare LF also ends a line and a trailing CR is dropped.
    if (m_options.head != HeadRules::exact) {
        QList<QByteArray> lines = head.toByteArray().split('\n');
        for (QByteArray &line : lines) {
            if (line.endsWith('\r'))
                line.chop(1);
        }
        return lines;
    }
    QList<QByteArray> lines;
    // The last line runs to the end of the head, which holds no closing CR LF; an empty head
    // yields one empty line, which is read as the status line.
    for (qsizetype start = 0; start <= head.size();) {
        qsizetype end = head.indexOf("\r\n", start);
        if (end < 0)
            end = head.size();
        const QByteArrayView line = head.sliced(start, end - start);
        if (line.contains('\r') || line.contains('\n')) {
            fail(QStringLiteral("a line of the answer's head does not end in CR LF"));
            return std::nullopt;
        }
        lines.append(line.toByteArray());
        start = end + 2;
    }
    return lines;
}

bool HttpAnswerReader::readField(const QByteArray &line)
{
    static const QRegularExpression s_token(QStringLiteral("^[!#$%&'*+.^_`|~0-9A-Za-z-]+$"));
    const qsizetype colon = line.indexOf(':');
    // A name must not be empty; only the exact rules also require token characters with no blank
    // before the colon.
    const bool named = colon > 0 && (m_options.head != HeadRules::exact ||
                                     s_token.match(QString::fromLatin1(line.first(colon))).hasMatch());
    if (!named) {
        // Lenient rules skip a malformed line instead of failing.
        if (m_options.head == HeadRules::lenient)
            return true;
        fail(QStringLiteral("the answer has a malformed header field"));
        return false;
    }
    const QByteArray name = line.left(colon).trimmed().toLower();
    const QByteArray value = line.mid(colon + 1).trimmed();
    // m_fields keeps every field in order; m_headers keeps one per name, with the last value
    // overwriting earlier ones.
    m_fields.append({name, value});
    const auto existing = std::find_if(m_headers.begin(), m_headers.end(),
                                       [&name](const auto &field) { return field.first == name; });
    if (existing != m_headers.end())
        existing->second = value;
    else
        m_headers.append({name, value});
    return true;
}

bool HttpAnswerReader::readStatusLine(const QByteArray &line)
{
    if (m_options.head == HeadRules::exact) {
        // Accepts only HTTP/1.0 or HTTP/1.1 and three digits that do not start with 0, separated
        // by single spaces.
        static const QRegularExpression s_statusLine(
            QStringLiteral("^HTTP/1\\.[01] ([1-9][0-9][0-9])(?: (.*))?$"));
        const QRegularExpressionMatch match = s_statusLine.match(QString::fromLatin1(line));
        if (!match.hasMatch()) {
            fail(QStringLiteral("the answer has no HTTP/1 status line"));
            return false;
        }
        m_status = match.captured(1).toInt();
        m_reason = match.captured(2).toLatin1().trimmed();
        return true;
    }
    if (m_options.head == HeadRules::strict) {
        // "HTTP/1.1 200 OK"
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() < 2 || !parts[0].startsWith("HTTP/1.") || parts[1].size() != 3 ||
            !isDecimalDigits(parts[1])) {
            fail(QStringLiteral("the answer has no HTTP/1 status line"));
            return false;
        }
        if (!isKnownStatus(parts[1].toInt()))
            return failUnknownStatus();
        m_status = parts[1].toInt();
        // For "HTTP/1.1 200 OK" the parts are 8 and 3 bytes long, so the reason starts at 12 and
        // trims to "OK".
        m_reason = line.mid(parts[0].size() + parts[1].size() + 1).trimmed();
        return true;
    }
    // HTTP/1.1 lets a server leave out the reason phrase; the status still counts then.
    static const QRegularExpression statusLine(QStringLiteral("HTTP/\\d\\.\\d\\s+(\\d+)(?:\\s+(.*))?"));
    const QRegularExpressionMatch match = statusLine.match(QString::fromLatin1(line));
    if (!match.hasMatch()) {
        // The lenient rules carry on with 500 "Unknown" when no status line is found.
        m_status = 500;
        m_reason = "Unknown";
        return true;
    }
    bool ok = false;
    const int status = match.captured(1).toInt(&ok);
    if (!ok || !isKnownStatus(status))
        return failUnknownStatus();
    m_status = status;
    m_reason = match.captured(2).toLatin1();
    return true;
}

bool HttpAnswerReader::startBody()
{
    const std::optional<QByteArray> coding = header("transfer-encoding");
    const std::optional<QByteArray> length = headerList("content-length");
    // Answers to HEAD, and 204 or 304 answers, have no body whatever their headers say; a
    // Transfer-Encoding field takes precedence over Content-Length.
    if (m_options.answersHead || m_status == 204 || m_status == 304) {
        m_part = Part::done;
    } else if (coding) {
        m_part = isChunked(*coding) ? Part::chunkSize : Part::bodyToClose;
    } else if (length) {
        // The verdict tells differing values apart from a value that is no length, and either one
        // fails.
        const AnnouncedLength announced = parseContentLengthList(*length);
        if (announced.verdict != AnnouncedLength::Verdict::length) {
            fail(announced.verdict == AnnouncedLength::Verdict::differing
                     ? QStringLiteral("Content-Length values differ")
                     : QStringLiteral("Content-Length is no length"));
            return false;
        }
        m_announced = m_left = announced.length;
        // A zero length completes at once instead of waiting for body bytes.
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
    // At most 15 hexadecimal digits keeps the size below 16^15, so size * 16 cannot overflow
    // qint64.
    if (digits.isEmpty() || digits.size() > 15) {
        fail(kNotHex);
        return false;
    }
    qint64 size = 0;
    for (char c : digits) {
        const int value = hexValue(c);
        if (value < 0) {
            fail(kNotHex);
            return false;
        }
        // "1a" gives 1 * 16 + 10 = 26 bytes of chunk data.
        size = size * 16 + value;
    }
    m_left = size;
    // A zero size marks the last chunk, and the trailer follows.
    m_part = size == 0 ? Part::trailer : Part::chunkData;
    return true;
}

} // namespace tamsu
