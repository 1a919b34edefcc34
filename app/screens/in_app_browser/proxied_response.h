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

// Index of the first CR LF CR LF, or -1 (also for fewer than 4 bytes).
qsizetype findHeaderEnd(const QByteArray &bytes);

// Decodes a chunked body: hexadecimal sizes (extensions after ";" ignored), each chunk
// followed by CR LF, ended by a chunk of size 0 (trailers ignored). A size that does not
// parse or overflows, or a chunk longer than what arrived, is an error.
std::optional<QByteArray> decodeChunked(const QByteArray &body, QByteArray *error = nullptr);

// Takes apart a whole answer: status line, headers, body, framed as HTTP/1.1 frames it
// (decoded when chunked; the Content-Length bytes when one is given; else all that came
// before the server closed; none for an answer to HEAD, 204 and 304). No bytes, no
// header end, a header block over kMaxHeaderBlock, a chunked body that does not decode, a
// Content-Length that is no length or a body shorter than it give an error.
ResponseParse parseHttpResponse(const QByteArray &bytes, bool answersHead = false);

} // namespace tamsu
