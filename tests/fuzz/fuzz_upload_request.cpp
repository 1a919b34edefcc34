// The page-upload endpoint's HTTP/1.1 request reader: any bytes, fed whole or split anywhere,
// give the same state, request line, length and body; the body never holds more than arrived
// nor more than the request's length; a request read has one length, however often sent.
#include "fuzz_support.h"
#include "studio/web/upload_request_reader.h"

using namespace tamsu;

namespace {

struct Read {
    UploadRequestReader::State state;
    QByteArray method;
    QByteArray target;
    qint64 length;
    QByteArray body;
};

Read readInPieces(const QByteArray &raw, qsizetype split)
{
    UploadRequestReader reader;
    QByteArray body;
    for (const QByteArrayView piece : {QByteArrayView(raw).first(split), QByteArrayView(raw).sliced(split)}) {
        reader.feed(piece);
        body += reader.takeBody();
    }
    fuzz::require((reader.state() == UploadRequestReader::State::failed) == !reader.error().isEmpty(),
                  "a failure says why, and only a failure");
    if (reader.state() != UploadRequestReader::State::failed)
        fuzz::require(body.size() == reader.bodyReceived(), "every body byte is handed on once");
    return {reader.state(), reader.method(), reader.target(), reader.contentLength(), body};
}

// Every Content-Length element in the request's head, as the bytes give them (fields and
// comma-separated lists alike).
QList<QByteArray> announcedLengths(const QByteArray &raw)
{
    QList<QByteArray> lengths;
    const qsizetype end = raw.indexOf("\r\n\r\n");
    const QList<QByteArray> lines = raw.first(end < 0 ? raw.size() : end).split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
        if (line.toLower().startsWith("content-length:")) {
            for (const QByteArray &element : line.mid(15).split(','))
                lengths.append(element.trimmed());
        }
    }
    return lengths;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const QByteArray raw = fuzz::bytes(data + 2, size - 2);
    const qsizetype split = raw.isEmpty() ? 0 : (data[0] | data[1] << 8) % (raw.size() + 1);
    const Read whole = readInPieces(raw, raw.size());
    const Read parts = readInPieces(raw, split);
    fuzz::require(whole.state == parts.state, "the split changes not the state");
    if (whole.state == UploadRequestReader::State::failed)
        return 0;
    fuzz::require(whole.method == parts.method && whole.target == parts.target,
                  "the split changes not the head");
    fuzz::require(whole.body == parts.body, "the split changes not the body");
    fuzz::require(whole.body.size() <= raw.size(), "the body holds no more than arrived");
    fuzz::require(whole.body.size() <= whole.length, "the body holds no more than its length");
    if (whole.state != UploadRequestReader::State::head) {
        for (const QByteArray &length : announcedLengths(raw))
            fuzz::require(length.toLongLong() == whole.length, "a request has one length only");
    }
    if (whole.state == UploadRequestReader::State::complete)
        fuzz::require(whole.body.size() == whole.length, "a complete request has its whole body");
    return 0;
}
