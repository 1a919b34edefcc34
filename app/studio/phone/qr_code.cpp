/*
 * Encodes a text's UTF-8 bytes as a QR code through libqrencode, which also frees the code. The
 * library's module bytes are then copied row by row into a QrMatrix.
 */
#include "studio/phone/qr_code.h"

#include <qrencode.h>

#include <memory>

namespace tamsu {

std::optional<QrMatrix> encodeQr(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    // Version 0 asks for the smallest version that holds the data.
    const std::unique_ptr<QRcode, void (*)(QRcode *)> code(
        QRcode_encodeData(int(utf8.size()), reinterpret_cast<const unsigned char *>(utf8.constData()), 0,
                          QR_ECLEVEL_M),
        QRcode_free);
    if (!code)
        return std::nullopt;
    QrMatrix matrix;
    matrix.size = code->width;
    matrix.dark.resize(std::size_t(code->width) * std::size_t(code->width));
    for (std::size_t i = 0; i < matrix.dark.size(); ++i)
        matrix.dark[i] = code->data[i] & 1;
    return matrix;
}

} // namespace tamsu
