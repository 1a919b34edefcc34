#include "studio/web/data_url.h"

#include "studio/util/file_names.h"

#include <QList>
#include <QtConcurrent/QtConcurrentMap>

#include <optional>

namespace tamsu {

namespace {

constexpr qsizetype kBase64SliceChars = qsizetype(4) * 256 * 1024;

std::optional<QByteArray> decodeBase64Slice(QByteArrayView slice)
{
    // A view of the text, not a copy: the decoder only reads it.
    const QByteArray text = QByteArray::fromRawData(slice.data(), slice.size());
    auto bytes = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!bytes)
        return std::nullopt;
    return std::move(*bytes);
}

// A page's image can be tens of megabytes of Base64, so it is decoded in parallel slices
// of whole four-character groups. Padding may only end the last slice, which keeps the
// result (and every failure) that of one pass over the whole text.
std::optional<QByteArray> decodeBase64(QByteArrayView payload, qsizetype sliceChars)
{
    if (payload.size() <= sliceChars)
        return decodeBase64Slice(payload);
    QList<QByteArrayView> slices;
    for (qsizetype start = 0; start < payload.size(); start += sliceChars)
        slices.append(payload.sliced(start, std::min(sliceChars, payload.size() - start)));
    if (payload.first(payload.size() - slices.last().size()).contains('='))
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

DecodedDataUrl decodeInSlices(QByteArrayView url, qsizetype sliceChars)
{
    const qsizetype comma = url.indexOf(',');
    DecodedDataUrl result;
    if (comma < 5) {
        result.ignored = true;
        return result;
    }
    const QByteArrayView header = url.sliced(5, comma - 5);
    result.header = QString::fromUtf8(header);
    const QByteArrayView payload = url.sliced(comma + 1);
    if (header.endsWith(";base64")) {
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

} // namespace

DecodedDataUrl decodeDataUrl(const QString &url)
{
    return decodeInSlices(url.toUtf8(), kBase64SliceChars);
}

DecodedDataUrl decodeDataUrl(QByteArrayView utf8)
{
    return decodeInSlices(utf8, kBase64SliceChars);
}

DecodedDataUrl decodeDataUrlInSlices(const QString &url, qsizetype sliceChars)
{
    return decodeInSlices(url.toUtf8(), sliceChars);
}

} // namespace tamsu
