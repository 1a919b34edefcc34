// The download saver's HTTP/1.1 answer reader: any bytes, fed whole or split anywhere, give
// the same state, status and body; a complete answer's body never holds more than arrived. An
// answer read by the strict or the lenient rules has a status of 100 to 599 and never two
// Content-Length values that differ.
#include "fuzz_support.h"
#include "net/http_answer_reader.h"

using namespace tamsu;

namespace {

// An answer that is read has a status HTTP defines, and a body framed by one length only (204
// and 304 answers end with their head, whatever length they name).
void requireKnownFraming(const HttpAnswerReader &reader)
{
    if (reader.state() == HttpAnswerReader::State::failed || !reader.headRead())
        return;
    fuzz::require(reader.status() >= 100 && reader.status() <= 599, "a status read is one of 100 to 599");
    if (reader.status() == 204 || reader.status() == 304)
        return;
    const std::optional<QByteArray> lengths = reader.headerList("content-length");
    if (!lengths || reader.header("transfer-encoding"))
        return;
    const QList<QByteArray> elements = lengths->split(',');
    for (const QByteArray &element : elements) {
        fuzz::require(element.trimmed().toLongLong() == elements.first().trimmed().toLongLong(),
                      "Content-Length values never differ");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray raw = fuzz::bytes(data + 1, size - 1);
    const qsizetype split = raw.isEmpty() ? 0 : data[0] % (raw.size() + 1);
    const bool closed = data[0] & 0x80;

    HttpAnswerReader whole;
    whole.feed(raw);
    HttpAnswerReader parts;
    parts.feed(QByteArrayView(raw).first(split));
    parts.feed(QByteArrayView(raw).sliced(split));
    if (closed) {
        whole.close();
        parts.close();
    }
    fuzz::require(whole.state() == parts.state(), "the split changes not the state");
    fuzz::require(whole.status() == parts.status(), "the split changes not the status");
    fuzz::require(whole.body() == parts.body(), "the split changes not the body");
    fuzz::require(whole.body().size() <= raw.size(), "the body holds no more than arrived");
    fuzz::require((whole.state() == HttpAnswerReader::State::failed) == !whole.error().isEmpty(),
                  "a failure says why, and only a failure");
    requireKnownFraming(whole);

    HttpAnswerReader lenient({.head = HttpAnswerReader::HeadRules::lenient});
    lenient.feed(raw);
    if (closed)
        lenient.close();
    requireKnownFraming(lenient);
    return 0;
}
