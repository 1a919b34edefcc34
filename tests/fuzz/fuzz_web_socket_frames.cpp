// The WebSocket client's reader of server frames: any bytes end in messages, skipped messages, a
// close or a failure, never a crash or a hang; cutting the same bytes into other pieces changes
// nothing; every text message is UTF-8, no message passes the size limit, the reader never
// holds more than the limit, one piece and one unread frame head with a control frame's payload,
// and it never reads more than the bound on the wire between two events: a message that never
// ends fails.
#include "fuzz_support.h"
#include "net/web_socket_frames.h"

#include <QStringList>

using tamsu::WebSocketReader;

namespace {

constexpr qint64 kLimit = 4096;
constexpr qint64 kOnWire = 2 * kLimit;
// An unread frame head (at most 10 bytes: a server never masks) or a control frame waiting for
// its payload (2 + 125).
constexpr qint64 kUnreadFrame = 127;

// The events of `input` fed in pieces of `piece` bytes, as text.
QStringList events(const QByteArray &input, qsizetype piece)
{
    WebSocketReader reader(kLimit, kOnWire);
    QStringList seen;
    qint64 fed = 0;
    qint64 readAtLastEvent = 0;
    const auto readSinceLastEvent = [&] { return fed - reader.pending() - readAtLastEvent; };
    for (qsizetype offset = 0; offset < input.size(); offset += piece) {
        const QByteArrayView next =
            QByteArrayView(input).sliced(offset, std::min(piece, input.size() - offset));
        reader.append(next);
        fed += next.size();
        tamsu::fuzz::require(reader.held() <= kLimit + piece + kUnreadFrame, "a skipped message is not held");
        for (;;) {
            const WebSocketReader::Event event = reader.next();
            tamsu::fuzz::require(readSinceLastEvent() <= kOnWire + kUnreadFrame,
                                 "no more than the bound on the wire is read without an event");
            if (event.kind == WebSocketReader::Event::needMore)
                break;
            readAtLastEvent = fed - reader.pending();
            tamsu::fuzz::require(event.payload.size() <= kLimit && event.text.size() <= kLimit,
                                 "no message passes the limit");
            if (event.kind == WebSocketReader::Event::textMessage)
                tamsu::fuzz::require(tamsu::isValidUtf8(event.text.toUtf8()), "text messages are UTF-8");
            seen << QString::number(event.kind) + QLatin1Char(':') + QString::number(event.closeCode) +
                        QLatin1Char(':') + QString::fromLatin1(event.payload.toHex()) + event.text;
            if (event.kind == WebSocketReader::Event::close || event.kind == WebSocketReader::Event::failure)
                return seen;
        }
    }
    return seen;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = tamsu::fuzz::bytes(data, size);
    const QStringList whole = events(input, std::max<qsizetype>(1, input.size()));
    tamsu::fuzz::require(events(input, 1) == whole, "byte by byte gives the same events");
    tamsu::fuzz::require(events(input, 7) == whole, "odd pieces give the same events");
    return 0;
}
