#include "screens/in_app_browser/proxied_response.h"

#include <QRegularExpression>

#include <QStringList>
#include <algorithm>

#include <limits>

namespace tamsu {

namespace {

const QByteArray kCrLf = QByteArrayLiteral("\r\n");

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

// A chunk size: hexadecimal digits only, no larger than `limit`.
std::optional<qsizetype> chunkSize(QByteArray line, qsizetype limit)
{
    if (const qsizetype semicolon = line.indexOf(';'); semicolon >= 0)
        line.truncate(semicolon);
    line = line.trimmed();
    if (line.isEmpty())
        return std::nullopt;
    qsizetype size = 0;
    for (const char c : std::as_const(line)) {
        const int digit = hexValue(c);
        if (digit < 0 || size > (limit - digit) / 16)
            return std::nullopt;
        size = size * 16 + digit;
    }
    return size;
}

bool isCharsetCharacter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' ||
           c == u'-';
}

// The last "charset=" parameter among the parameters after the media type.
std::optional<QByteArray> charsetOf(const QList<QByteArray> &parameters)
{
    std::optional<QByteArray> charset;
    for (const QByteArray &parameter : parameters) {
        const QString text = QString::fromLatin1(parameter);
        const qsizetype at = text.indexOf(QLatin1String("charset="), 0, Qt::CaseInsensitive);
        if (at < 0)
            continue;
        qsizetype end = at + 8;
        while (end < text.size() && isCharsetCharacter(text.at(end)))
            ++end;
        if (end > at + 8)
            charset = text.mid(at + 8, end - at - 8).toLatin1();
    }
    return charset;
}

bool isChunked(const QByteArray &transferEncoding)
{
    const QList<QByteArray> codings = transferEncoding.toLower().split(',');
    return !codings.isEmpty() && codings.last().trimmed() == "chunked";
}

// A Content-Length value: decimal digits only, nothing else around them.
std::optional<qsizetype> contentLength(const QByteArray &value)
{
    if (value.isEmpty() || value.size() > 18)
        return std::nullopt;
    qsizetype length = 0;
    for (const char c : value) {
        if (c < '0' || c > '9')
            return std::nullopt;
        length = length * 10 + (c - '0');
    }
    return length;
}

// Answers that never carry a body, whatever their header says.
bool hasNoBody(int status, bool answersHead)
{
    return answersHead || status == 204 || status == 304;
}

} // namespace

const QByteArray *ProxiedResponse::findHeader(const QByteArray &lowerCaseName) const
{
    for (const auto &[name, value] : headers) {
        if (name == lowerCaseName)
            return &value;
    }
    return nullptr;
}

QByteArray ProxiedResponse::header(const QByteArray &lowerCaseName) const
{
    const QByteArray *value = findHeader(lowerCaseName);
    return value ? *value : QByteArray();
}

qsizetype findHeaderEnd(const QByteArray &bytes)
{
    return bytes.indexOf("\r\n\r\n");
}

std::optional<QByteArray> decodeChunked(const QByteArray &body, QByteArray *error)
{
    const auto fail = [error](const char *why) -> std::optional<QByteArray> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    QByteArray decoded;
    qsizetype position = 0;
    for (;;) {
        const qsizetype lineEnd = body.indexOf(kCrLf, position);
        if (lineEnd < 0)
            return fail("chunk size line cut short");
        const qsizetype dataStart = lineEnd + 2;
        const std::optional<qsizetype> size =
            chunkSize(body.mid(position, lineEnd - position), std::numeric_limits<qsizetype>::max() / 2);
        if (!size)
            return fail("chunk size is not a hexadecimal number");
        if (*size == 0)
            return decoded;
        if (*size > body.size() - dataStart)
            return fail("chunk longer than the body that arrived");
        if (body.mid(dataStart + *size, 2) != kCrLf)
            return fail("chunk does not end where its size says");
        decoded.append(body.constData() + dataStart, *size);
        position = dataStart + *size + 2;
    }
}

ResponseParse parseHttpResponse(const QByteArray &bytes, bool answersHead)
{
    ResponseParse result;
    if (bytes.isEmpty()) {
        result.error = "no bytes";
        return result;
    }
    const qsizetype headerEnd = findHeaderEnd(bytes);
    if (headerEnd < 0 || headerEnd > kMaxHeaderBlock) {
        result.error = headerEnd < 0 ? "no end of the header block" : "header block too large";
        return result;
    }
    const QStringList lines = QString::fromLatin1(bytes.left(headerEnd)).split(QStringLiteral("\r\n"));
    ProxiedResponse response;

    // HTTP/1.1 lets a server leave out the reason phrase; the status still counts then.
    static const QRegularExpression statusLine(QStringLiteral("HTTP/\\d\\.\\d\\s+(\\d+)(?:\\s+(.*))?"));
    if (const QRegularExpressionMatch match = statusLine.match(lines.first()); match.hasMatch()) {
        bool ok = false;
        const int status = match.captured(1).toInt(&ok);
        response.statusCode = ok ? status : 500;
        response.reasonPhrase = match.captured(2).toLatin1();
    } else {
        response.statusCode = 500;
        response.reasonPhrase = "Unknown";
    }

    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).toLatin1();
        const qsizetype colon = line.indexOf(':');
        if (colon < 1)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        auto existing = std::find_if(response.headers.begin(), response.headers.end(),
                                     [&name](const auto &header) { return header.first == name; });
        if (existing != response.headers.end())
            existing->second = value;
        else
            response.headers.append({name, value});
    }

    response.contentType = "text/html";
    response.charset = "utf-8";
    if (const QByteArray *contentType = response.findHeader("content-type")) {
        QList<QByteArray> parts = contentType->split(';');
        response.contentType = parts.takeFirst().trimmed();
        if (const std::optional<QByteArray> charset = charsetOf(parts))
            response.charset = *charset;
    }

    response.body = bytes.mid(headerEnd + 4);
    const QByteArray *transferEncoding = response.findHeader("transfer-encoding");
    const QByteArray *length = response.findHeader("content-length");
    if (hasNoBody(response.statusCode, answersHead)) {
        response.body.clear();
    } else if (transferEncoding) {
        // A coding other than chunked last is read until the server closes.
        if (isChunked(*transferEncoding)) {
            std::optional<QByteArray> decoded = decodeChunked(response.body, &result.error);
            if (!decoded)
                return result;
            response.body = std::move(*decoded);
        }
    } else if (length) {
        const std::optional<qsizetype> announced = contentLength(*length);
        if (!announced) {
            result.error = "Content-Length is no length";
            return result;
        }
        // A connection that closed before the announced end cut the body short: a part of a
        // script or a style sheet must not pass for the whole.
        if (response.body.size() < *announced) {
            result.error = "body cut short: " + QByteArray::number(response.body.size()) + " of " +
                           QByteArray::number(*announced) + " bytes";
            return result;
        }
        response.body.truncate(*announced);
    }
    result.response = std::move(response);
    return result;
}

} // namespace tamsu
