#include "net/http_numbers.h"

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
    if (!isDecimalDigits(value) || value.size() > 18)
        return std::nullopt;
    return value.toLongLong();
}

} // namespace tamsu
