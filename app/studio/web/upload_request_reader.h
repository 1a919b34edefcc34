#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace tamsu {

// Reads one HTTP/1.1 request from the raw bytes of its connection, as the page-upload
// endpoint receives it: the request line, the header fields (at most kMaxHeadBytes) and a
// body framed by Content-Length, which is handed on as it arrives. Any other framing of a
// body (chunked, or a body without a length) is refused: an upload announces its size.
class UploadRequestReader {
public:
    enum class State { head, body, complete, failed };

    static constexpr qsizetype kMaxHeadBytes = 16 * 1024;

    // Takes the next bytes of the connection. Bytes beyond the announced body fail the request.
    State feed(QByteArrayView bytes);
    State state() const { return m_state; }
    const QString &error() const { return m_error; }

    const QByteArray &method() const { return m_method; }
    const QByteArray &target() const { return m_target; }
    // The first value of a header field (the name in any case), or nothing.
    std::optional<QByteArray> header(QByteArrayView name) const;
    // The body's length from Content-Length (0 without one).
    qint64 contentLength() const { return m_length; }
    // Body bytes that arrived and were not taken yet.
    QByteArray takeBody() { return std::exchange(m_body, {}); }
    qint64 bodyReceived() const { return m_received; }

private:
    State fail(const QString &why);
    bool readHead();

    State m_state = State::head;
    QString m_error;
    QByteArray m_head;
    QByteArray m_method;
    QByteArray m_target;
    QList<QPair<QByteArray, QByteArray>> m_headers; // names in lower case
    qint64 m_length = 0;
    qint64 m_received = 0;
    QByteArray m_body;
};

} // namespace tamsu
