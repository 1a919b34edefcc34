/*
 * Parses Content-Length values strictly as unsigned decimal digits, and reduces a comma-joined
 * list of them to one agreed length, a disagreement, or no usable length.
 */
#include "net/http_numbers.h"

#include <QByteArray>
#include <QList>

namespace tamsu {

bool isDecimalDigits(QByteArrayView text)
{
    if (text.isEmpty())
        return false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

std::optional<qint64> parseContentLength(QByteArrayView value)
{
    // Eighteen digits reach at most 999,999,999,999,999,999, which is below qint64's maximum of
    // about 9.22e18, so toLongLong cannot overflow.
    if (!isDecimalDigits(value) || value.size() > 18)
        return std::nullopt;
    return value.toLongLong();
}

AnnouncedLength parseContentLengthList(QByteArrayView values)
{
    std::optional<qint64> agreed;
    const QList<QByteArray> elements = values.toByteArray().split(',');
    for (const QByteArray &element : elements) {
        const std::optional<qint64> length = parseContentLength(element.trimmed());
        // Any bad element yields noLength, including the empty one that "" or "5,,5" splits into,
        // so reaching the end means agreed holds a value.
        if (!length)
            return {};
        if (agreed && *agreed != *length)
            return {AnnouncedLength::Verdict::differing};
        agreed = length;
    }
    return {AnnouncedLength::Verdict::length, *agreed};
}

} // namespace tamsu
