// The head of a WebSocket upgrade answer, read head only by exact rules, as the handshake reads
// it (the input is the head without its blank line, which is added): any head either fails or
// gives a three-digit status of at least 100 and fields with lower-case names; nothing after
// the head becomes a body, and a split of the bytes changes nothing.
#include "fuzz_support.h"
#include "net/http_answer_reader.h"

using namespace tamsu;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray raw = fuzz::bytes(data, size) + "\r\n\r\n";
    const HttpAnswerReader::Options options{.head = HttpAnswerReader::HeadRules::exact, .headOnly = true};
    HttpAnswerReader whole(options);
    whole.feed(raw);
    HttpAnswerReader parts(options);
    const qsizetype split = raw.size() / 2;
    parts.feed(QByteArrayView(raw).first(split));
    parts.feed(QByteArrayView(raw).sliced(split));
    fuzz::require(whole.state() == parts.state(), "the split changes not the state");
    fuzz::require(whole.state() != HttpAnswerReader::State::reading, "a head with its blank line is read");
    if (whole.state() != HttpAnswerReader::State::complete)
        return 0;
    fuzz::require(whole.status() == parts.status() && whole.headers() == parts.headers(),
                  "the split changes not the head");
    fuzz::require(whole.status() >= 100 && whole.status() <= 999, "status has three digits");
    for (const auto &[name, value] : whole.headers()) {
        fuzz::require(!name.isEmpty() && name == name.toLower(), "field names are lower-case");
        fuzz::require(!value.contains('\n') && !value.contains('\r'), "values hold no line break");
    }
    fuzz::require(whole.body().isEmpty(), "nothing after the head is a body");
    return 0;
}
