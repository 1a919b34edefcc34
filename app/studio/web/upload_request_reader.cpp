/*
 * Parses one HTTP/1 request as its bytes arrive. feed() buffers until the blank line that ends the
 * head. readHead() then checks the request line and header fields and fixes the body length from
 * Content-Length. feed() appends body bytes until exactly that many have arrived. State only moves
 * forward, head → body → complete, or to failed from any point. fail() keeps the first reason and
 * drops any body not yet taken.
 */
#include "studio/web/upload_request_reader.h"

#include "net/http_numbers.h"

#include <utility>

namespace tamsu {

namespace {

// A method or field name: letters, digits and the few marks HTTP allows in a token.
bool isToken(QByteArrayView text)
{
    // An empty name is no token, so a header line that starts with ':' fails.
    if (text.isEmpty())
        return false;
    for (char c : text) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!plain && !QByteArrayView("!#$%&'*+-.^_`|~").contains(c))
            return false;
    }
    return true;
}

} // namespace

UploadRequestReader::State UploadRequestReader::fail(const QString &why)
{
    // Only the first failure's reason is kept; later calls just return failed.
    if (m_state != State::failed) {
        m_state = State::failed;
        m_error = why;
        m_body.clear();
    }
    return m_state;
}

std::optional<QByteArray> UploadRequestReader::header(QByteArrayView name) const
{
    // Stored names are lower case, so lowering the query makes the lookup case-insensitive. The
    // first matching field wins.
    const QByteArray lower = name.toByteArray().toLower();
    for (const auto &[key, value] : m_headers) {
        if (key == lower)
            return value;
    }
    return std::nullopt;
}

UploadRequestReader::State UploadRequestReader::feed(QByteArrayView bytes)
{
    if (m_state == State::head) {
        const qsizetype before = m_head.size();
        // Buffers at most kMaxHeadBytes + 4 bytes of head, room for the terminating blank line.
        // Body bytes in this call are taken again from `bytes` below.
        m_head.append(bytes.first(std::min(bytes.size(), kMaxHeadBytes + 4 - before)));
        // The search starts 3 bytes back, so a terminator split across two feeds is still found,
        // e.g. "\r\n\r" ending one chunk and "\n" starting the next.
        const qsizetype end = m_head.indexOf("\r\n\r\n", std::max<qsizetype>(0, before - 3));
        if (end < 0) {
            if (m_head.size() >= kMaxHeadBytes + 4)
                return fail(QStringLiteral("the request's head is too long"));
            return m_state;
        }
        // Cuts off any body bytes that landed in m_head; they are re-read from the slice of
        // `bytes`.
        m_head.truncate(end + 4);
        if (!readHead())
            return m_state;
        // What followed the head in these bytes is the body's beginning.
        bytes = bytes.sliced(end + 4 - before);
        // Without Content-Length, m_length stays 0, so the request completes at its head and any
        // byte after it fails it.
        m_state = m_length == 0 ? State::complete : State::body;
        if (m_state == State::complete && !bytes.isEmpty())
            return fail(QStringLiteral("the request has more bytes than its length"));
    }
    // When complete, empty input keeps the state and any byte fails. When failed, it stays failed.
    if (m_state != State::body)
        return bytes.isEmpty() || m_state == State::failed ? m_state
                                                           : fail(QStringLiteral("bytes after the request"));
    // Checking against what remains refuses an overflow before appending anything. For example,
    // with length 10, received 8 and 3 new bytes, it fails.
    if (qint64(bytes.size()) > m_length - m_received)
        return fail(QStringLiteral("the request has more bytes than its length"));
    m_body.append(bytes);
    m_received += bytes.size();
    if (m_received == m_length)
        m_state = State::complete;
    return m_state;
}

bool UploadRequestReader::readHead()
{
    // Drops the final CRLFCRLF and splits on '\n'. withoutCr strips a trailing '\r', so bare line
    // feeds are accepted between lines.
    const QList<QByteArray> lines = m_head.first(m_head.size() - 4).split('\n');
    const auto withoutCr = [](QByteArray line) {
        if (line.endsWith('\r'))
            line.chop(1);
        return line;
    };
    // "POST /path HTTP/1.1"
    const QList<QByteArray> parts = withoutCr(lines.first()).split(' ');
    // Needs exactly three single-space-separated parts, a target in path form starting with '/',
    // and a version beginning "HTTP/1.".
    if (parts.size() != 3 || !isToken(parts[0]) || !parts[1].startsWith('/') ||
        !parts[2].startsWith("HTTP/1.")) {
        fail(QStringLiteral("the request has no HTTP/1 request line"));
        return false;
    }
    m_method = parts[0];
    m_target = parts[1];
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = withoutCr(lines[i]);
        const qsizetype colon = line.indexOf(':');
        // A line with no colon, a colon first, or a name that is no token (e.g. a space before the
        // colon) fails. Values are trimmed.
        if (colon <= 0 || !isToken(line.first(colon))) {
            fail(QStringLiteral("the request has a malformed header field"));
            return false;
        }
        m_headers.append({line.first(colon).toLower(), line.mid(colon + 1).trimmed()});
    }
    // Any Transfer-Encoding field refuses the request, whatever its value.
    if (header("transfer-encoding")) {
        fail(QStringLiteral("the request's body is not framed by its length"));
        return false;
    }
    std::optional<QByteArray> lengths;
    for (const auto &[name, value] : m_headers) {
        // All Content-Length fields are joined with commas, e.g. "10" and "10" become "10,10".
        // Repeated fields and comma lists then reach the parser alike.
        if (name == "content-length")
            lengths = lengths ? *lengths + ',' + value : value;
    }
    if (lengths) {
        const AnnouncedLength announced = parseContentLengthList(*lengths);
        if (announced.verdict != AnnouncedLength::Verdict::length) {
            fail(announced.verdict == AnnouncedLength::Verdict::differing
                     ? QStringLiteral("the request's Content-Length values differ")
                     : QStringLiteral("the request's Content-Length is no length"));
            return false;
        }
        m_length = announced.length;
    }
    return true;
}

} // namespace tamsu
