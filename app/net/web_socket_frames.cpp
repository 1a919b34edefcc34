/*
 * Implements the byte-level side of the client's WebSocket protocol: it masks and frames outgoing
 * data, builds close payloads, checks UTF-8, and reads incoming frames on demand. append adds
 * bytes to a buffer whose consumed prefix is dropped lazily. next walks that buffer from
 * m_position, one frame head and then its payload at a time, and returns an event for a message, a
 * control frame, a failure or a need for more bytes. Message state spans frames, so control frames
 * between fragments leave a partly joined message intact. After close or failure the reader is
 * spent.
 */
#include "net/web_socket_frames.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace tamsu {

namespace {

constexpr quint8 kFin = 0x80;
constexpr quint8 kReservedBits = 0x70;
constexpr quint8 kOpcodeBits = 0x0F;
constexpr quint8 kMaskBit = 0x80;
constexpr quint8 kLengthBits = 0x7F;
// This is the payload limit for ping, pong and close frames.
constexpr qint64 kMaxControlPayload = 125;

bool isControl(quint8 opcode)
{
    return opcode >= 0x8;
}

bool isKnownOpcode(quint8 opcode)
{
    switch (static_cast<WebSocketOpcode>(opcode)) {
    case WebSocketOpcode::continuation:
    case WebSocketOpcode::text:
    case WebSocketOpcode::binary:
    case WebSocketOpcode::close:
    case WebSocketOpcode::ping:
    case WebSocketOpcode::pong:
        return true;
    }
    return false;
}

// Codes a peer may put on the wire (RFC 6455 7.4): 1004, 1005, 1006 and 1015 are reserved for
// local use, below 1000 and 1012 to 2999 are unassigned.
bool isValidCloseCode(quint16 code)
{
    return (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1011) || (code >= 3000 && code <= 4999);
}

void maskInPlace(char *data, qint64 size, quint32 mask)
{
    // The mask is laid out in network order and doubled to eight bytes, so whole 64-bit words are
    // XORed at once; payload byte j uses key[j % 4].
    unsigned char key[8];
    qToBigEndian(mask, key);
    std::memcpy(key + 4, key, 4);
    quint64 wide;
    std::memcpy(&wide, key, 8);
    qint64 i = 0;
    for (; i + 8 <= size; i += 8) {
        quint64 word;
        std::memcpy(&word, data + i, 8);
        word ^= wide;
        std::memcpy(data + i, &word, 8);
    }
    // The word loop leaves i a multiple of 8, so the tail keeps the key in phase: for 11 bytes,
    // 0–7 go by word, then bytes 8–10 use key[0], key[1] and key[2].
    for (; i < size; ++i)
        data[i] = static_cast<char>(data[i] ^ key[i % 4]);
}

} // namespace

bool isValidUtf8(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *end = p + bytes.size();
    while (p < end) {
        // Text is mostly ASCII: skip it eight bytes at a time.
        while (end - p >= 8) {
            quint64 word;
            std::memcpy(&word, p, 8);
            // A byte with its top bit set ends the fast path, and the per-character check below
            // takes over.
            if (word & 0x8080808080808080ULL)
                break;
            p += 8;
        }
        if (p == end)
            break;
        const unsigned lead = *p;
        if (lead < 0x80) {
            ++p;
            continue;
        }
        int follow;
        char32_t code;
        char32_t lowest;
        // Leads 110xxxxx, 1110xxxx and 11110xxx start sequences of 2, 3 and 4 bytes. A
        // continuation byte or 11111xxx as a lead fails.
        if ((lead & 0xE0) == 0xC0) {
            follow = 1;
            code = lead & 0x1F;
            lowest = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            follow = 2;
            code = lead & 0x0F;
            lowest = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            follow = 3;
            code = lead & 0x07;
            lowest = 0x10000;
        } else {
            return false;
        }
        // The lead needs follow more bytes after it, so follow or fewer bytes left means a cut-off
        // sequence.
        if (end - p <= follow)
            return false;
        for (int i = 1; i <= follow; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (p[i] & 0x3F);
        }
        // lowest rejects overlong forms. C0 80 decodes to 0, below 0x80; ED A0 80 gives the
        // surrogate U+D800; F4 90 80 80 gives 0x110000. All three fail.
        if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        p += follow + 1;
    }
    return true;
}

QByteArray encodeClientFrame(WebSocketOpcode opcode, QByteArrayView payload, quint32 mask)
{
    const qint64 size = payload.size();
    // Example: 200 bytes needs marker 126 and 2 length bytes, so the header is 2 + 2 + 4 = 8 bytes
    // and the frame is 208 bytes.
    const int lengthBytes = size < 126 ? 0 : (size <= 0xFFFF ? 2 : 8);
    const qint64 headerSize = 2 + lengthBytes + 4;
    QByteArray frame(headerSize + size, Qt::Uninitialized);
    auto *out = reinterpret_cast<unsigned char *>(frame.data());
    out[0] = kFin | static_cast<quint8>(opcode);
    if (lengthBytes == 0) {
        out[1] = kMaskBit | static_cast<quint8>(size);
    } else if (lengthBytes == 2) {
        out[1] = kMaskBit | 126;
        qToBigEndian(static_cast<quint16>(size), out + 2);
    } else {
        out[1] = kMaskBit | 127;
        qToBigEndian(static_cast<quint64>(size), out + 2);
    }
    qToBigEndian(mask, out + 2 + lengthBytes);
    if (size > 0) {
        std::memcpy(frame.data() + headerSize, payload.data(), size);
        maskInPlace(frame.data() + headerSize, size, mask);
    }
    return frame;
}

QByteArray closePayload(quint16 code, const QString &reason)
{
    QByteArray payload(2, Qt::Uninitialized);
    qToBigEndian(code, payload.data());
    // A control frame carries at most 125 bytes; cut the reason on a character boundary.
    QByteArray text = reason.toUtf8();
    // Chops one byte at a time: first down to 123 bytes so that code and reason fit in 125, then
    // further while the cut leaves a partial character. An empty reason always ends it.
    while (text.size() > kMaxControlPayload - 2 || !isValidUtf8(text))
        text.chop(1);
    return payload + text;
}

WebSocketReader::WebSocketReader(qint64 maxMessage, qint64 maxMessageOnWire)
    : m_maxMessage(maxMessage)
    , m_maxMessageOnWire(std::max(maxMessage, maxMessageOnWire))
{
}

void WebSocketReader::append(QByteArrayView bytes)
{
    // Consumed bytes are dropped before new ones are added, so the buffer does not grow with the
    // stream's total length.
    if (m_position > 0) {
        m_buffer.remove(0, m_position);
        m_position = 0;
    }
    m_buffer.append(bytes);
    // Only appending adds to what is held: reading moves bytes from pending into the message.
    m_peakHeld = std::max(m_peakHeld, held());
}

WebSocketReader::Event WebSocketReader::next()
{
    // A spent reader repeats only the kind, with no code, reason or payload.
    if (m_spent) {
        Event spent;
        spent.kind = m_spentKind;
        return spent;
    }
    for (;;) {
        if (!m_inFrame) {
            if (pending() < 2)
                return {};
            const auto *head = reinterpret_cast<const unsigned char *>(m_buffer.constData() + m_position);
            const quint8 first = head[0];
            const quint8 second = head[1];
            const quint8 opcode = first & kOpcodeBits;
            const quint8 shortLength = second & kLengthBits;
            const int lengthBytes = shortLength == 126 ? 2 : (shortLength == 127 ? 8 : 0);
            // Reserved bits, opcode and mask bit need only the first two bytes, so these faults
            // are reported before any extended length arrives.
            if (first & kReservedBits)
                return fail(WebSocketCloseCode::protocolError, QStringLiteral("reserved bits set"));
            if (!isKnownOpcode(opcode))
                return fail(WebSocketCloseCode::protocolError, QStringLiteral("unknown opcode"));
            if (second & kMaskBit)
                return fail(WebSocketCloseCode::protocolError,
                            QStringLiteral("masked frame from the server"));
            // Nothing is consumed until the whole head is present, so a partial head simply waits
            // for more bytes.
            if (pending() < 2 + lengthBytes)
                return {};
            qint64 length = shortLength;
            if (lengthBytes == 2) {
                length = qFromBigEndian<quint16>(head + 2);
            } else if (lengthBytes == 8) {
                const quint64 wide = qFromBigEndian<quint64>(head + 2);
                // With the top bit clear, the cast to qint64 stays non-negative.
                if (wide >> 63)
                    return fail(WebSocketCloseCode::protocolError,
                                QStringLiteral("frame length out of range"));
                length = static_cast<qint64>(wide);
            }
            const bool fin = first & kFin;
            if (isControl(opcode)) {
                if (!fin)
                    return fail(WebSocketCloseCode::protocolError,
                                QStringLiteral("fragmented control frame"));
                if (length > kMaxControlPayload)
                    return fail(WebSocketCloseCode::protocolError, QStringLiteral("control frame too long"));
            } else if (opcode == static_cast<quint8>(WebSocketOpcode::continuation)) {
                if (!m_inMessage)
                    return fail(WebSocketCloseCode::protocolError,
                                QStringLiteral("continuation without a message"));
                // Compared against the room left rather than a sum, so large lengths cannot
                // overflow. Once skipping, later fragments are dropped without this check.
                if (!m_skipping && length > m_maxMessage - m_message.size())
                    skipMessage();
            } else {
                if (m_inMessage)
                    return fail(WebSocketCloseCode::protocolError,
                                QStringLiteral("new message inside a fragmented one"));
                m_inMessage = true;
                m_messageIsText = opcode == static_cast<quint8>(WebSocketOpcode::text);
                m_skipping = false;
                m_message = QByteArray();
                m_messageOnWire = 0;
                // A message over the limit is skipped from its first frame. A single fin frame
                // within the limit reserves its whole length up front.
                if (length > m_maxMessage)
                    skipMessage();
                else if (fin)
                    m_message.reserve(length);
            }
            // Heads count toward the wire bound only for data frames, so empty fragments use it
            // up, but interleaved control frames do not.
            if (!isControl(opcode) && !countOnWire(2 + lengthBytes))
                return fail(WebSocketCloseCode::messageTooBig, QStringLiteral("message too big"));
            m_position += 2 + lengthBytes;
            m_frame = Header{fin, opcode, length};
            // takeControl takes a control payload whole once it is all present, so only data
            // frames track the bytes still to come.
            m_frameLeft = isControl(opcode) ? 0 : length;
            m_inFrame = true;
        }

        if (isControl(m_frame.opcode)) {
            if (pending() < m_frame.length)
                return {};
            return takeControl();
        }
        // Data payload is consumed as it arrives, so a long frame is never buffered whole. Skipped
        // bytes are counted on the wire but not kept.
        const qint64 take = std::min(pending(), m_frameLeft);
        if (!countOnWire(take))
            return fail(WebSocketCloseCode::messageTooBig, QStringLiteral("message too big"));
        if (!m_skipping)
            m_message.append(m_buffer.constData() + m_position, take);
        m_position += take;
        m_frameLeft -= take;
        if (m_frameLeft > 0)
            return {};
        // A finished frame without fin leaves m_inMessage set, and the loop goes on to the next
        // frame head.
        m_inFrame = false;
        if (m_frame.fin)
            return completeMessage();
    }
}

WebSocketReader::Event WebSocketReader::takeControl()
{
    const QByteArray payload = m_buffer.mid(m_position, m_frame.length);
    m_position += m_frame.length;
    m_inFrame = false;
    Event event;
    switch (static_cast<WebSocketOpcode>(m_frame.opcode)) {
    case WebSocketOpcode::ping:
        event.kind = Event::ping;
        event.payload = payload;
        return event;
    case WebSocketOpcode::pong:
        event.kind = Event::pong;
        event.payload = payload;
        return event;
    // Unknown opcodes were rejected at the head, so only close gets past this switch.
    default:
        break;
    }
    event.kind = Event::close;
    event.closeCode = WebSocketCloseCode::noStatus;
    // An empty body means noStatus. Any other body must start with a two-byte code, so a body of
    // exactly one byte is a protocol error.
    if (payload.size() == 1)
        return fail(WebSocketCloseCode::protocolError, QStringLiteral("close frame with a one-byte body"));
    if (payload.size() >= 2) {
        event.closeCode = qFromBigEndian<quint16>(payload.constData());
        if (!isValidCloseCode(event.closeCode))
            return fail(WebSocketCloseCode::protocolError, QStringLiteral("invalid close code"));
        const QByteArrayView reason = QByteArrayView(payload).sliced(2);
        if (!isValidUtf8(reason))
            return fail(WebSocketCloseCode::invalidData, QStringLiteral("close reason is not UTF-8"));
        event.reason = QString::fromUtf8(reason);
    }
    // Only close makes the reader spent; ping and pong leave it reading.
    m_spent = true;
    m_spentKind = Event::close;
    return event;
}

bool WebSocketReader::countOnWire(qint64 bytes)
{
    // With the defaults, a 20 MiB message is skipped, but one that passes 64 MiB on the wire
    // fails.
    if (bytes > m_maxMessageOnWire - m_messageOnWire)
        return false;
    m_messageOnWire += bytes;
    return true;
}

void WebSocketReader::skipMessage()
{
    m_skipping = true;
    m_message = QByteArray();
}

WebSocketReader::Event WebSocketReader::completeMessage()
{
    m_inMessage = false;
    Event event;
    if (m_skipping) {
        m_skipping = false;
        event.kind = m_messageIsText ? Event::skippedText : Event::skippedBinary;
        return event;
    }
    if (m_messageIsText) {
        // Text is checked only once joined, since a character may be split across fragments.
        if (!isValidUtf8(m_message))
            return fail(WebSocketCloseCode::invalidData, QStringLiteral("text message is not UTF-8"));
        event.kind = Event::textMessage;
        event.text = QString::fromUtf8(m_message);
    } else {
        event.kind = Event::binaryMessage;
        event.payload = std::move(m_message);
    }
    m_message = QByteArray();
    return event;
}

WebSocketReader::Event WebSocketReader::fail(quint16 code, const QString &reason)
{
    // The partly joined message is dropped, so a failed reader no longer holds its bytes.
    m_spent = true;
    m_spentKind = Event::failure;
    m_message = QByteArray();
    Event event;
    event.kind = Event::failure;
    event.closeCode = code;
    event.reason = reason;
    return event;
}

} // namespace tamsu
