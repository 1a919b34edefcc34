#include "studio/web/data_url.h"

#include "utils/file_names.h"

#include <QList>
#include <QtConcurrent/QtConcurrentMap>

#include <optional>

namespace tamsu {

namespace {

constexpr qsizetype kBase64SliceChars = qsizetype(4) * 256 * 1024;

// The decoder reads bytes: a slice of text as Latin-1 (any other character is no Base64
// anyway), a slice of UTF-8 as it is, without a copy.
QByteArray slicedBytes(QStringView slice)
{
    return slice.toLatin1();
}
QByteArray slicedBytes(QByteArrayView slice)
{
    return QByteArray::fromRawData(slice.data(), slice.size());
}

QString headerText(QStringView header)
{
    return header.toString();
}
QString headerText(QByteArrayView header)
{
    return QString::fromUtf8(header);
}

template <typename View> std::optional<QByteArray> decodeBase64Slice(View slice)
{
    auto bytes = QByteArray::fromBase64Encoding(slicedBytes(slice), QByteArray::AbortOnBase64DecodingErrors);
    if (!bytes)
        return std::nullopt;
    return std::move(*bytes);
}

// A page's image can be tens of megabytes of Base64, so it is decoded in parallel slices
// of whole four-character groups. Padding may only end the last slice, which keeps the
// result (and every failure) that of one pass over the whole text.
template <typename View> std::optional<QByteArray> decodeBase64(View payload, qsizetype sliceChars)
{
    if (payload.size() <= sliceChars)
        return decodeBase64Slice(payload);
    QList<View> slices;
    for (qsizetype start = 0; start < payload.size(); start += sliceChars)
        slices.append(payload.sliced(start, std::min(sliceChars, payload.size() - start)));
    if (payload.first(payload.size() - slices.last().size()).indexOf('=') >= 0)
        return std::nullopt;
    const auto parts =
        QtConcurrent::blockingMapped<QList<std::optional<QByteArray>>>(slices, decodeBase64Slice<View>);
    QByteArray bytes;
    bytes.reserve(payload.size() / 4 * 3);
    for (const std::optional<QByteArray> &part : parts) {
        if (!part)
            return std::nullopt;
        bytes.append(*part);
    }
    return bytes;
}

template <typename View> DecodedDataUrl decodeInSlices(View url, qsizetype sliceChars)
{
    const qsizetype comma = url.indexOf(',');
    DecodedDataUrl result;
    if (comma < 5) {
        result.ignored = true;
        return result;
    }
    const View header = url.sliced(5, comma - 5);
    result.header = headerText(header);
    const View payload = url.sliced(comma + 1);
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

} // namespace

DecodedDataUrl decodeDataUrl(const QString &url)
{
    return decodeInSlices(QStringView(url), kBase64SliceChars);
}

DecodedDataUrl decodeDataUrl(QByteArrayView utf8)
{
    return decodeInSlices(QByteArrayView(utf8), kBase64SliceChars);
}

DecodedDataUrl decodeDataUrlInSlices(const QString &url, qsizetype sliceChars)
{
    return decodeInSlices(QStringView(url), sliceChars);
}

} // namespace tamsu
