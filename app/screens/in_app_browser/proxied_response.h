#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

#include <optional>

namespace tamsu {

// An HTTP/1.1 answer read whole from a connection that the server closed, taken apart the
// way the request proxy hands it to the web view.
struct ProxiedResponse {
    int statusCode = 500;
    QByteArray reasonPhrase;
    // Lower-case names, trimmed values; a later header of the same name replaced an earlier one.
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray contentType;
    QByteArray charset;
    QByteArray body;

    // The value of a header, or empty when the answer has none.
    QByteArray header(const QByteArray &lowerCaseName) const;
    // The value of a header, or null when the answer has none.
    const QByteArray *findHeader(const QByteArray &lowerCaseName) const;
};

// Why an answer could not be taken apart; empty when it could.
struct ResponseParse {
    std::optional<ProxiedResponse> response;
    QByteArray error;
};

// The header block of a longer answer is refused: no real server sends one this big, and the
// proxy keeps every answer in memory.
inline constexpr qsizetype kMaxHeaderBlock = 256 * 1024;

// Takes apart a whole answer as a browser reads it (HttpAnswerReader with lenient head
// rules): the status line, headers, the body as HTTP/1.1 frames it, and the media type and
// charset of its Content-Type (text/html and utf-8 when it names none). An answer that the
// reader refuses (no bytes, no header end, a header block over kMaxHeaderBlock, a chunked
// body that does not decode, a Content-Length that is no length or a body shorter than it)
// gives the reader's error.
ResponseParse parseHttpResponse(const QByteArray &bytes, bool answersHead = false);

} // namespace tamsu
