// The reader's chunked bodies: any bytes after a chunked head decode or fail; what decodes is
// never longer than the input, and a body that was chunked by hand gives back the original
// bytes.
#include "fuzz_support.h"
#include "net/http_answer_reader.h"

#include <algorithm>

namespace {

// The body of a chunked answer whose body bytes are `chunked`, or nothing when it fails.
std::optional<QByteArray> decodeChunked(const QByteArray &chunked)
{
    tamsu::HttpAnswerReader reader;
    reader.feed("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
    reader.feed(chunked);
    if (reader.close() != tamsu::HttpAnswerReader::State::complete)
        return std::nullopt;
    return reader.body();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = tamsu::fuzz::bytes(data, size);
    if (const std::optional<QByteArray> decoded = decodeChunked(input))
        tamsu::fuzz::require(decoded->size() <= input.size(), "decoded body no longer than its input");

    QByteArray chunked;
    for (qsizetype at = 0; at < input.size(); at += 7)
        chunked += QByteArray::number(std::min<qsizetype>(7, input.size() - at), 16) + "\r\n" +
                   input.mid(at, 7) + "\r\n";
    chunked += "0\r\n\r\n";
    const std::optional<QByteArray> roundTrip = decodeChunked(chunked);
    tamsu::fuzz::require(roundTrip && *roundTrip == input, "chunked bytes decode to themselves");
    return 0;
}
