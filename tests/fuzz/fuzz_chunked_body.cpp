// The chunked decoder: any bytes decode or fail; what decodes is never longer than the input,
// and decoding a body that was chunked by hand gives back the original bytes.
#include "fuzz_support.h"
#include "screens/in_app_browser/proxied_response.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = tamsu::fuzz::bytes(data, size);
    if (const std::optional<QByteArray> decoded = tamsu::decodeChunked(input))
        tamsu::fuzz::require(decoded->size() <= input.size(), "decoded body no longer than its input");

    QByteArray chunked;
    for (qsizetype at = 0; at < input.size(); at += 7)
        chunked += QByteArray::number(std::min<qsizetype>(7, input.size() - at), 16) + "\r\n" +
                   input.mid(at, 7) + "\r\n";
    chunked += "0\r\n\r\n";
    const std::optional<QByteArray> roundTrip = tamsu::decodeChunked(chunked);
    tamsu::fuzz::require(roundTrip && *roundTrip == input, "chunked bytes decode to themselves");
    return 0;
}
