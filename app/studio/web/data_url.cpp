#include "studio/web/data_url.h"

#include "studio/util/file_names.h"

#include <QList>
#include <QtConcurrent/QtConcurrentMap>

#include <optional>

namespace tamsu {

namespace {

std::optional<QByteArray> decodeBase64Slice(QStringView slice)
{
    auto bytes = QByteArray::fromBase64Encoding(slice.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!bytes)
        return std::nullopt;
    return std::move(*bytes);
}

// A page's image can be tens of megabytes of Base64, so it is decoded in parallel slices
// of whole four-character groups. Padding may only end the last slice, which keeps the
// result (and every failure) that of one pass over the whole text.
std::optional<QByteArray> decodeBase64(QStringView payload, qsizetype sliceChars)
{
    if (payload.size() <= sliceChars)
        return decodeBase64Slice(payload);
    QList<QStringView> slices;
    for (qsizetype start = 0; start < payload.size(); start += sliceChars)
        slices.append(payload.mid(start, sliceChars));
    if (payload.left(payload.size() - slices.last().size()).contains(u'='))
        return std::nullopt;
    const auto parts =
        QtConcurrent::blockingMapped<QList<std::optional<QByteArray>>>(slices, decodeBase64Slice);
    QByteArray bytes;
    bytes.reserve(payload.size() / 4 * 3);
    for (const std::optional<QByteArray> &part : parts) {
        if (!part)
            return std::nullopt;
        bytes.append(*part);
    }
    return bytes;
}

} // namespace

DecodedDataUrl decodeDataUrl(const QString &url)
{
    return decodeDataUrlInSlices(url, qsizetype(4) * 256 * 1024);
}

DecodedDataUrl decodeDataUrlInSlices(const QString &url, qsizetype sliceChars)
{
    const qsizetype comma = url.indexOf(QLatin1Char(','));
    DecodedDataUrl result;
    if (comma < 5) {
        result.ignored = true;
        return result;
    }
    result.header = url.mid(5, comma - 5);
    const QStringView payload = QStringView(url).mid(comma + 1);
    if (result.header.endsWith(QLatin1String(";base64"))) {
        auto bytes = decodeBase64(payload, sliceChars);
        if (!bytes)
            result.error = QStringLiteral("Invalid Base64 data in data: address");
        else
            result.bytes = std::move(*bytes);
    } else if (auto bytes = decodePercentEscapes(payload)) {
        result.bytes = std::move(*bytes);
    } else {
        result.error = QStringLiteral("Invalid percent-encoding in data: address");
    }
    return result;
}

} // namespace tamsu
