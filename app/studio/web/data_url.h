#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace tamsu {

// A data: address taken apart. `ignored` is a malformed address that ends the download
// without a word; `error` one whose payload does not decode.
struct DecodedDataUrl {
    bool ignored = false;
    QString error;
    QString header;
    QByteArray bytes;
};

// Decodes a data: address: Base64 when the header ends in ";base64", else strict percent
// decoding of UTF-8. A page's image can be tens of megabytes of Base64, so that is decoded
// in parallel slices of whole four-character groups; call it on a worker.
DecodedDataUrl decodeDataUrl(const QString &url);
// The same for the address's text written in UTF-8, as a page message carries it.
DecodedDataUrl decodeDataUrl(QByteArrayView utf8);
// The same with slices of `sliceChars` characters (a multiple of four), so that tests can
// reach the slicing with short addresses.
DecodedDataUrl decodeDataUrlInSlices(const QString &url, qsizetype sliceChars);

} // namespace tamsu
