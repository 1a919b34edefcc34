#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>

namespace tamsu {

// RFC 6455 frame opcodes.
enum class WebSocketOpcode : quint8 {
    continuation = 0x0,
    text = 0x1,
    binary = 0x2,
    close = 0x8,
    ping = 0x9,
    pong = 0xA,
};

// RFC 6455 close status codes this client sends.
namespace WebSocketCloseCode {
constexpr quint16 normal = 1000;
constexpr quint16 protocolError = 1002;
constexpr quint16 noStatus = 1005; // received without a code; never sent
constexpr quint16 invalidData = 1007;
constexpr quint16 messageTooBig = 1009;
} // namespace WebSocketCloseCode

// True when the bytes are well-formed UTF-8 as RFC 3629 defines it: no overlong forms, no
// surrogates, nothing above U+10FFFF.
bool isValidUtf8(QByteArrayView bytes);

// One client-to-server frame with FIN set, its payload masked with `mask` (RFC 6455 5.3).
QByteArray encodeClientFrame(WebSocketOpcode opcode, QByteArrayView payload, quint32 mask);
// The payload of a close frame: the code in network order, then the reason in UTF-8.
QByteArray closePayload(quint16 code, const QString &reason = {});

// Reads what a server sends: frames from a byte stream, joined into whole messages, with
// every rule RFC 6455 sets for a client's side checked. It holds at most one message: a
// message longer than its limit is read past as its frames arrive, without keeping any of it,
// and reported as skipped, so a peer can neither make it hold unbounded memory nor end the
// connection by sending a long message. A message that goes on past a second, larger bound on
// the wire (frame heads counted, so empty fragments count too) fails with 1009: reading a
// message that never ends would keep the reader busy for as long as the peer likes. Pure: no
// sockets, no timers.
class WebSocketReader {
public:
    // Well above the 262,144-byte frames of the phone link.
    static constexpr qint64 kDefaultMaxMessage = 16 * 1024 * 1024;
    // Room for skipped messages several times the limit before the connection is given up.
    static constexpr qint64 kDefaultMaxMessageOnWire = 64 * 1024 * 1024;

    struct Event {
        enum Kind {
            needMore,      // give it more bytes
            textMessage,   // `text` holds a whole text message
            binaryMessage, // `payload` holds a whole binary message
            skippedText,   // a text message over the limit went by unread
            skippedBinary, // a binary message over the limit went by unread
            ping,          // `payload` holds the ping's application data
            pong,
            close,   // the peer closes: `closeCode` (noStatus when it gave none) and `reason`
            failure, // the peer broke the protocol: answer with close `closeCode`; `reason` says why
        };
        Kind kind = needMore;
        QByteArray payload;
        QString text;
        quint16 closeCode = 0;
        QString reason;
    };

    // `maxMessageOnWire` below `maxMessage` counts as `maxMessage`.
    explicit WebSocketReader(qint64 maxMessage = kDefaultMaxMessage,
                             qint64 maxMessageOnWire = kDefaultMaxMessageOnWire);

    void append(QByteArrayView bytes);
    // The next event the bytes so far make. After close or failure the reader is spent and
    // answers that same kind again.
    Event next();
    // Bytes appended but not yet taken into a frame or message.
    qint64 pending() const { return m_buffer.size() - m_position; }
    // Bytes held now (pending, and the message being joined), and the most held at once so far:
    // what the limit bounds, whatever the peer sends.
    qint64 held() const { return pending() + m_message.size(); }
    qint64 peakHeld() const { return m_peakHeld; }

private:
    struct Header {
        bool fin = false;
        quint8 opcode = 0;
        qint64 length = 0;
    };

    bool readHeader();
    Event takeControl();
    // Drops the message being read: what is joined so far, and the rest of it as it comes.
    void skipMessage();
    Event completeMessage();
    Event fail(quint16 code, const QString &reason);
    // Counts `bytes` more of the current message on the wire; false once past the bound.
    bool countOnWire(qint64 bytes);

    qint64 m_maxMessage;
    qint64 m_maxMessageOnWire;
    QByteArray m_buffer;
    qint64 m_position = 0;

    bool m_inFrame = false;   // a header was read, its payload not yet whole
    Header m_frame;           // the frame being read
    qint64 m_frameLeft = 0;   // payload bytes of a data frame still to come
    bool m_inMessage = false; // a fragmented message started and has not ended
    bool m_messageIsText = false;
    bool m_skipping = false; // the message is over the limit: its payload is dropped as it comes
    QByteArray m_message;
    qint64 m_messageOnWire = 0; // heads and payload of the current message's frames so far
    qint64 m_peakHeld = 0;

    bool m_spent = false;
    Event::Kind m_spentKind = Event::needMore;
};

} // namespace tamsu
