/*
 * Reads a whole HTTP answer with HttpAnswerReader, turning any state other than complete into the
 * reader's error, then splits the Content-Type value into its media type and the last usable
 * charset parameter.
 */
#include "screens/in_app_browser/proxied_response.h"

#include "net/http_answer_reader.h"

#include <QString>

namespace tamsu {

namespace {

bool isCharsetCharacter(QChar c)
{
    // A charset is only a run of these characters, so `charset="utf-8"` yields nothing: a quote
    // follows "charset=" and the run is empty.
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' ||
           c == u'-';
}

// The last "charset=" parameter among the parameters after the media type.
std::optional<QByteArray> charsetOf(const QList<QByteArray> &parameters)
{
    std::optional<QByteArray> charset;
    // Later parameters overwrite earlier ones, so the last usable charset wins.
    for (const QByteArray &parameter : parameters) {
        const QString text = QString::fromLatin1(parameter);
        const qsizetype at = text.indexOf(QLatin1String("charset="), 0, Qt::CaseInsensitive);
        if (at < 0)
            continue;
        // 8 is the length of "charset=".
        qsizetype end = at + 8;
        while (end < text.size() && isCharsetCharacter(text.at(end)))
            ++end;
        if (end > at + 8)
            charset = text.mid(at + 8, end - at - 8).toLatin1();
    }
    return charset;
}

} // namespace

const QByteArray *ProxiedResponse::findHeader(const QByteArray &lowerCaseName) const
{
    // The comparison is exact, so callers must pass the name in lower case; the first match is
    // returned.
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

ResponseParse parseHttpResponse(const QByteArray &bytes, bool answersHead)
{
    HttpAnswerReader reader({answersHead, HttpAnswerReader::HeadRules::lenient, kMaxHeaderBlock});
    reader.feed(bytes);
    ResponseParse result;
    if (reader.close() != HttpAnswerReader::State::complete) {
        result.error = reader.error().toLatin1();
        return result;
    }
    ProxiedResponse response;
    response.statusCode = reader.status();
    response.reasonPhrase = reader.reason();
    response.headers = reader.headers();
    // Defaults for a missing Content-Type. A Content-Type without a usable charset keeps utf-8.
    // Example: "text/plain; charset=ISO-8859-1" gives "text/plain" and "ISO-8859-1", with its case
    // kept.
    response.contentType = "text/html";
    response.charset = "utf-8";
    if (const QByteArray *contentType = response.findHeader("content-type")) {
        QList<QByteArray> parts = contentType->split(';');
        response.contentType = parts.takeFirst().trimmed();
        if (const std::optional<QByteArray> charset = charsetOf(parts))
            response.charset = *charset;
    }
    response.body = reader.takeBody();
    result.response = std::move(response);
    return result;
}

} // namespace tamsu
