#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>
#include <utility>

namespace tamsu {

// Reads one HTTP/1.1 answer from the raw bytes of its connection: the status line, the
// header fields and the body, framed by Content-Length, by the chunked transfer coding or by
// the end of the connection (none for an answer to HEAD, 204 and 304). Unlike Qt's HTTP
// stack it always knows whether the body arrived whole: a body shorter than its
// Content-Length, or a chunked body without its last, empty chunk, fails, and so do
// Content-Length values that differ (the same length repeated is one length). Interim answers
// (1xx) before the real one are skipped; bytes after the answer are dropped. Read head only,
// it stops after the first head and leaves what follows unread, for the protocol an upgrade
// answer switches to.
class HttpAnswerReader {
public:
    enum class State { reading, complete, failed };

    // How strictly the head is read.
    enum class HeadRules {
        // An answer without an "HTTP/1.x <100-599>" status line, or with a header line that
        // has no name, fails: what a download takes must be an HTTP/1 answer.
        strict,
        // As a browser reads it: a status line without a status gives 500 ("Unknown" as
        // reason), header lines without a name are skipped; a status outside 100-599 fails.
        lenient,
        // As the HTTP/1.1 grammar writes it, for a peer that speaks HTTP only to switch to
        // another protocol: beyond what strict refuses, a status line other than
        // "HTTP/1.0|1 <100-999>[ reason]", a line that ends in anything but CR LF or holds a
        // CR or LF, and a field name that is not a token (a blank before the colon included).
        exact,
    };

    // Header blocks and chunk-size lines longer than this are refused unless the options
    // say otherwise.
    static constexpr qsizetype kMaxHeaderBytes = 64 * 1024;

    struct Options {
        bool answersHead = false; // the answer to a HEAD request has no body
        HeadRules head = HeadRules::strict;
        qsizetype maxHeaderBytes = kMaxHeaderBytes;
        // Complete once the first head is read, an interim one included: no body is read and
        // the bytes after the head are left alone.
        bool headOnly = false;
    };

    HttpAnswerReader() = default;
    explicit HttpAnswerReader(Options options)
        : m_options(options)
    {
    }

    // Takes the next bytes of the connection.
    State feed(QByteArrayView bytes);
    // The peer closed the connection. The answer is complete only when it was already, or
    // when the end of the connection frames its body.
    State close();

    State state() const { return m_state; }
    // Why the answer is no answer (failed).
    const QString &error() const { return m_error; }
    int status() const { return m_status; }
    // The status line's text after the status, trimmed.
    const QByteArray &reason() const { return m_reason; }
    // The final head has been read: the status and fields are known, the body may follow.
    bool headRead() const { return m_part != Part::head; }
    // The header fields in order of arrival, names in lower case, values trimmed; a later
    // field of the same name replaced an earlier one.
    const QList<QPair<QByteArray, QByteArray>> &headers() const { return m_headers; }
    // The value of a header field (the name in any case), or nothing.
    std::optional<QByteArray> header(QByteArrayView name) const;
    // Every value of a header field (the name in any case) in order of arrival, joined by ", ":
    // a list field sent on several lines, read whole. Nothing when absent.
    std::optional<QByteArray> headerList(QByteArrayView name) const;
    const QByteArray &body() const { return m_body; }
    // Hands the body over, so that its last owner can free it where freeing costs nothing.
    QByteArray takeBody() { return std::exchange(m_body, {}); }

private:
    enum class Part { head, fixedBody, chunkSize, chunkData, chunkEnd, trailer, bodyToClose, done };

    State fail(const QString &why);
    bool failUnknownStatus();
    bool readHead();
    std::optional<QList<QByteArray>> headLines(QByteArrayView head);
    bool readStatusLine(const QByteArray &line);
    bool readField(const QByteArray &line);
    bool startBody();
    bool readChunkSize();
    // The next line (without its CR LF) when a whole one has arrived; valid until the next
    // bytes are fed.
    std::optional<QByteArrayView> takeLine();
    // The bytes received and not read yet.
    QByteArrayView unread() const { return QByteArrayView(m_pending).sliced(m_read); }
    void consume(qsizetype count);

    Options m_options;
    State m_state = State::reading;
    Part m_part = Part::head;
    QString m_error;
    // Bytes received; those before m_read are read. Reading moves the offset only, and the
    // read bytes are dropped when new ones arrive and they are at least half of the buffer,
    // so that an answer of many small chunks costs time in proportion to its length.
    QByteArray m_pending;
    qsizetype m_read = 0;
    qsizetype m_searchFrom = 0; // where in the unread bytes the next line ending may start
    bool m_received = false;    // any bytes at all arrived
    int m_status = 0;
    QByteArray m_reason;
    QList<QPair<QByteArray, QByteArray>> m_headers; // names in lower case
    QList<QPair<QByteArray, QByteArray>> m_fields;  // as m_headers, repeated names kept
    qint64 m_announced = 0;                         // the Content-Length of a fixed body
    qint64 m_left = 0;                              // of the fixed body or the current chunk
    QByteArray m_body;
};

} // namespace tamsu
