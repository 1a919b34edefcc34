/*
 * Tests the WebSocket framing helpers: UTF-8 checking, masked client frames, close payloads and
 * WebSocketReader. The reader takes appended bytes and returns one Event per next() call. The
 * helpers build unmasked server frames by hand, and drain pulls events until the reader asks for
 * more bytes or ends with close or failure. Most rows feed the same bytes whole, one byte at a
 * time and in 64-byte pieces, and require the same events, so results cannot depend on how a
 * socket splits the stream. The size tests bound the message bytes kept and the bytes one message
 * may take on the wire, and read peakHeld to see how much the reader buffered.
 */
#include "net/web_socket_frames.h"

#include <QTest>
#include <QtEndian>

using namespace tamsu;
using Event = WebSocketReader::Event;

Q_DECLARE_METATYPE(Event::Kind)

namespace {

// One unmasked server frame.
QByteArray frame(quint8 opcode, const QByteArray &payload, bool fin = true, quint8 extraBits = 0)
{
    QByteArray out;
    // First byte: the FIN bit 0x80, any reserved bits passed in, then the opcode in the low four
    // bits. For example, frame(0x1, "hi") is 0x81, 0x02, 'h', 'i'.
    out.append(char((fin ? 0x80 : 0) | extraBits | opcode));
    const qint64 size = payload.size();
    // Lengths up to 125 fit in the second byte. Longer payloads set it to 126 with a 16-bit
    // big-endian length, or to 127 with a 64-bit one. The mask bit stays clear, as server frames
    // carry no mask.
    if (size < 126) {
        out.append(char(size));
    } else if (size <= 0xFFFF) {
        out.append(char(126));
        char length[2];
        qToBigEndian(quint16(size), length);
        out.append(length, 2);
    } else {
        out.append(char(127));
        char length[8];
        qToBigEndian(quint64(size), length);
        out.append(length, 8);
    }
    return out + payload;
}

QByteArray closeFrame(quint16 code, const QByteArray &reason = {})
{
    char bytes[2];
    // A close body is the two-byte big-endian code followed by the reason bytes.
    qToBigEndian(code, bytes);
    return frame(0x8, QByteArray(bytes, 2) + reason);
}

QByteArray unmask(const QByteArray &payload, const QByteArray &key)
{
    QByteArray out = payload;
    for (qsizetype i = 0; i < out.size(); ++i)
        out[i] = char(out[i] ^ key[i % 4]);
    return out;
}

// Every event the bytes make until the reader needs more or is spent.
QList<Event> drain(WebSocketReader &reader)
{
    QList<Event> events;
    for (;;) {
        Event event = reader.next();
        if (event.kind == Event::needMore)
            return events;
        events.append(event);
        // Close and failure end the stream, so bytes after them are left unread.
        if (event.kind == Event::close || event.kind == Event::failure)
            return events;
    }
}

// One word per event, joined by spaces. Binary shows only its size, skipped messages show no
// content, and needMore prints nothing.
QString describe(const QList<Event> &events)
{
    QStringList parts;
    for (const Event &event : events) {
        switch (event.kind) {
        case Event::textMessage:
            parts << QStringLiteral("text:") + event.text;
            break;
        case Event::binaryMessage:
            parts << QStringLiteral("binary:%1").arg(event.payload.size());
            break;
        case Event::skippedText:
            parts << QStringLiteral("skipped-text");
            break;
        case Event::skippedBinary:
            parts << QStringLiteral("skipped-binary");
            break;
        case Event::ping:
            parts << QStringLiteral("ping:") + QString::fromLatin1(event.payload);
            break;
        case Event::pong:
            parts << QStringLiteral("pong");
            break;
        case Event::close:
            parts << QStringLiteral("close:%1:%2").arg(event.closeCode).arg(event.reason);
            break;
        case Event::failure:
            parts << QStringLiteral("failure:%1").arg(event.closeCode);
            break;
        case Event::needMore:
            break;
        }
    }
    return parts.join(u' ');
}

// A limit small enough for byte-by-byte feeding.
constexpr qint64 kSmallLimit = 1000;
// The most one message may take on the wire in the tests that set it.
constexpr qint64 kOnWire = 4000;

} // namespace

// Each slot named with _data supplies the rows its slot of the same name runs once each.
class TestWebSocketFrames : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void utf8_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("valid");
        QTest::newRow("empty") << QByteArray() << true;
        QTest::newRow("ascii, longer than a word") << QByteArray("hello, phone link!") << true;
        QTest::newRow("two, three and four bytes")
            << QByteArray("\xC3\xA9\xE2\x80\xA6\xF0\x9F\x93\xB1") << true;
        // The boundary case: the highest valid code point passes, and the next row, just above it,
        // fails.
        QTest::newRow("highest code point") << QByteArray("\xF4\x8F\xBF\xBF") << true;
        QTest::newRow("above U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << false;
        QTest::newRow("overlong slash") << QByteArray("\xC0\xAF") << false;
        QTest::newRow("overlong three bytes") << QByteArray("\xE0\x80\xAF") << false;
        QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80") << false;
        QTest::newRow("lone continuation") << QByteArray("abc\x80") << false;
        // The last multi-byte sequence is missing its final byte, so the check must look at where
        // the input ends and not only at what it holds.
        QTest::newRow("cut short at the end") << QByteArray("abcdefgh\xE2\x80") << false;
        QTest::newRow("five-byte lead") << QByteArray("\xF8\x88\x80\x80\x80") << false;
        QTest::newRow("0xFF") << QByteArray("\xFF") << false;
    }
    void utf8()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, valid);
        QCOMPARE(isValidUtf8(bytes), valid);
    }

    void clientFrame_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<QByteArray>("lengthField");
        // The second byte of a client frame has the mask bit 0x80 set. So 125 is written as 0x80 |
        // 125 = 0xFD, and 126 as 0xFE followed by 0x007E.
        QTest::newRow("empty") << 0 << QByteArray("\x80", 1);
        QTest::newRow("125, seven-bit length") << 125 << QByteArray("\xFD", 1);
        QTest::newRow("126, 16-bit length") << 126 << QByteArray("\xFE\x00\x7E", 3);
        QTest::newRow("65535, 16-bit length") << 65535 << QByteArray("\xFE\xFF\xFF", 3);
        // 65536 no longer fits in 16 bits: 0x80 | 127 = 0xFF, followed by eight bytes holding
        // 0x10000.
        QTest::newRow("65536, 64-bit length")
            << 65536 << QByteArray("\xFF\x00\x00\x00\x00\x00\x01\x00\x00", 9);
    }
    void clientFrame()
    {
        QFETCH(int, size);
        QFETCH(QByteArray, lengthField);
        QByteArray payload(size, Qt::Uninitialized);
        for (int i = 0; i < size; ++i)
            payload[i] = char(i * 7 + 3);
        const quint32 mask = 0xA1B2C3D4;
        const QByteArray encoded = encodeClientFrame(WebSocketOpcode::binary, payload, mask);

        QCOMPARE(quint8(encoded[0]), quint8(0x82)); // FIN, binary, no reserved bits
        QCOMPARE(encoded.mid(1, lengthField.size()), lengthField);
        const QByteArray key = encoded.mid(1 + lengthField.size(), 4);
        // The 32-bit mask goes on the wire big-endian, right after the length field.
        QCOMPARE(key, QByteArray("\xA1\xB2\xC3\xD4"));
        const QByteArray body = encoded.mid(1 + lengthField.size() + 4);
        QCOMPARE(body.size(), size);
        QCOMPARE(unmask(body, key), payload);
        // A guard that masking happened at all. A key with no zero bytes changes every byte it
        // touches.
        if (size >= 8)
            QVERIFY(body != payload);
    }

    void closePayloadCutsTheReason()
    {
        // 200 copies of a code point that takes two bytes in UTF-8 make a 400-byte reason. A
        // control payload holds at most 125 bytes, so the reason must be cut, and the cut must
        // fall between characters.
        const QByteArray payload = closePayload(1002, QString(200, QChar(0x00E9)));
        QCOMPARE(qFromBigEndian<quint16>(payload.constData()), quint16(1002));
        QVERIFY(payload.size() <= 125);
        QVERIFY(isValidUtf8(payload.mid(2)));
    }

    void messages_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("events");
        const QByteArray big(70000, 'b');
        // A three-byte UTF-8 character. The next row splits it across three frames, one byte each,
        // so UTF-8 must be checked across the whole message and not per frame.
        const QByteArray snowman("\xE2\x98\x83");
        QTest::newRow("one text frame") << frame(0x1, "hi") << "text:hi";
        QTest::newRow("empty binary") << frame(0x2, {}) << "binary:0";
        QTest::newRow("16-bit length") << frame(0x2, QByteArray(300, 'x')) << "binary:300";
        QTest::newRow("64-bit length") << frame(0x2, big) << "binary:70000";
        QTest::newRow("fragmented text split inside a character")
            << frame(0x1, "a" + snowman.left(1), false) + frame(0x0, snowman.mid(1, 1), false) +
                   frame(0x0, snowman.mid(2) + "z")
            << QStringLiteral("text:a\u2603z");
        QTest::newRow("ping between fragments")
            << frame(0x2, "ab", false) + frame(0x9, "p1") + frame(0x0, "cd") << "ping:p1 binary:4";
        QTest::newRow("pong ignored in order") << frame(0xA, "x") + frame(0x1, "after") << "pong text:after";
        QTest::newRow("close with code and reason")
            << closeFrame(1001, "bye") + frame(0x1, "never") << "close:1001:bye";
        // An empty close body is reported as code 1005 with no reason.
        QTest::newRow("close without body") << frame(0x8, {}) << "close:1005:";
        QTest::newRow("close inside a fragmented message")
            << frame(0x1, "par", false) + closeFrame(1000) << "close:1000:";
    }
    void messages()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, events);
        WebSocketReader whole;
        whole.append(bytes);
        QCOMPARE(describe(drain(whole)), events);

        // The same bytes one at a time make the same events.
        WebSocketReader trickle;
        QList<Event> seen;
        for (char byte : bytes) {
            trickle.append(QByteArrayView(&byte, 1));
            seen += drain(trickle);
            // Stops feeding once the stream ends, just as drain does, so no bytes after a close
            // reach the reader.
            if (!seen.isEmpty() && (seen.last().kind == Event::close || seen.last().kind == Event::failure))
                break;
        }
        QCOMPARE(describe(seen), events);
    }

    void malformed_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("code");
        QTest::newRow("reserved bit 1") << frame(0x1, "x", true, 0x40) << 1002;
        QTest::newRow("reserved bit 3") << frame(0x2, "x", true, 0x10) << 1002;
        QTest::newRow("unknown data opcode") << frame(0x3, "x") << 1002;
        QTest::newRow("unknown control opcode") << frame(0xB, "x") << 1002;
        QTest::newRow("masked frame from the server")
            << QByteArray("\x81\x81\x01\x02\x03\x04\x60", 7) << 1002;
        QTest::newRow("fragmented ping") << frame(0x9, "x", false) << 1002;
        QTest::newRow("ping over 125 bytes") << frame(0x9, QByteArray(126, 'p')) << 1002;
        QTest::newRow("continuation without a message") << frame(0x0, "x") << 1002;
        QTest::newRow("new message inside a fragmented one")
            << frame(0x1, "a", false) + frame(0x1, "b") << 1002;
        QTest::newRow("64-bit length with the top bit set")
            << QByteArray("\x82\x7F\x80\x00\x00\x00\x00\x00\x00\x01", 10) << 1002;
        // Bad UTF-8 in text fails with 1007, apart from the 1002 of framing errors. The same holds
        // for a close reason below.
        QTest::newRow("text that is not UTF-8") << frame(0x1, "ok\xC0\xAF") << 1007;
        QTest::newRow("text ending inside a character") << frame(0x1, "\xE2\x98") << 1007;
        // One byte cannot hold a close code, so this is a framing error and not a close.
        QTest::newRow("close with one byte") << frame(0x8, "\x03") << 1002;
        // 1005 stands for "no code given" and may not appear in a close body. 2999 falls outside
        // the assigned ranges.
        QTest::newRow("close with a reserved code") << closeFrame(1005) << 1002;
        QTest::newRow("close with an unassigned code") << closeFrame(2999) << 1002;
        QTest::newRow("close reason not UTF-8") << closeFrame(1000, "\xFF") << 1007;
    }
    void malformed()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, code);
        WebSocketReader reader;
        reader.append(bytes);
        const QList<Event> events = drain(reader);
        QVERIFY(!events.isEmpty());
        QCOMPARE(events.last().kind, Event::failure);
        QCOMPARE(int(events.last().closeCode), code);
        // A failure carries a reason text along with its code.
        QVERIFY(!events.last().reason.isEmpty());
        // Spent: more bytes change nothing.
        reader.append(frame(0x1, "later"));
        // Once failed, the reader stays failed: new bytes are not parsed.
        QCOMPARE(reader.next().kind, Event::failure);
    }

    void messageAtTheLimitPasses()
    {
        // The limit is inclusive. A message of exactly 300,000 bytes is delivered, and one of
        // 300,001 is skipped without ending the stream, so the frame after it is still read.
        WebSocketReader reader(300000);
        reader.append(frame(0x2, QByteArray(300000, 'x')));
        QCOMPARE(describe(drain(reader)), QStringLiteral("binary:300000"));
        reader.append(QByteArray(frame(0x2, QByteArray(300001, 'x')) + frame(0x2, "next")));
        QCOMPARE(describe(drain(reader)), QStringLiteral("skipped-binary binary:4"));
    }

    void overLongMessagesAreSkipped_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("events");
        // One byte over kSmallLimit, so every message built from it must be skipped.
        const QByteArray over(kSmallLimit + 1, 'o');
        const QByteArray part(600, 'p');
        QTest::newRow("one text frame")
            << frame(0x1, over) + frame(0x1, "after") << "skipped-text text:after";
        QTest::newRow("one binary frame")
            << frame(0x2, over) + frame(0x2, "after") << "skipped-binary binary:5";
        QTest::newRow("fragments adding up over the limit, a ping among them")
            << frame(0x2, part, false) + frame(0x9, "p1") + frame(0x0, part, false) + frame(0x9, "p2") +
                   frame(0x0, part) + frame(0x1, "next")
            << "ping:p1 ping:p2 skipped-binary text:next";
        QTest::newRow("a skipped text is not read as UTF-8")
            << frame(0x1, QByteArray(kSmallLimit + 1, '\xFF')) + frame(0x1, "ok") << "skipped-text text:ok";
        QTest::newRow("close after the skipped fragments")
            << frame(0x1, over, false) + frame(0x0, "tail") + frame(0x8, {}) << "skipped-text close:1005:";
        // A close that cuts a skipped message short is reported by itself, with no skipped-text
        // before it.
        QTest::newRow("close while skipping") << frame(0x1, over, false) + frame(0x8, {}) << "close:1005:";
        QTest::newRow("a new message before the skipped one ends")
            << frame(0x2, over, false) + frame(0x2, "x") << "failure:1002";
        QTest::newRow("64-bit length far over the limit, still arriving")
            << QByteArray("\x82\x7F\x00\x00\x01\x00\x00\x00\x00\x00", 10) + QByteArray(5000, 'x') << "";
    }
    void overLongMessagesAreSkipped()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, events);
        // Fed in pieces, as a socket hands them over: nothing of a skipped message is kept.
        for (const qsizetype piece : {qsizetype(1), qsizetype(64), bytes.size()}) {
            WebSocketReader reader(kSmallLimit);
            QList<Event> seen;
            for (qsizetype offset = 0; offset < bytes.size(); offset += piece) {
                reader.append(QByteArrayView(bytes).sliced(offset, std::min(piece, bytes.size() - offset)));
                seen += drain(reader);
                if (!seen.isEmpty() &&
                    (seen.last().kind == Event::close || seen.last().kind == Event::failure))
                    break;
            }
            QCOMPARE(describe(seen), events);
            // At most the limit, a piece and an unread frame head or control frame (2 + 125).
            QVERIFY2(reader.peakHeld() <= kSmallLimit + piece + 127,
                     qPrintable(QString::number(reader.peakHeld())));
        }
    }

    // A message that never ends is given up once its frames pass the bound on the wire, heads
    // included: empty fragments too. At the bound itself it is still read (or skipped).
    void messageOverItsBoundOnTheWireFails_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("events");
        // kSmallLimit kept, kOnWire on the wire: a two-byte text and 1,999 empty fragments
        // (4 + 1,999 * 2 = 4,002 bytes) go over; with 1,997 and an empty last one it is 4,000.
        QByteArray empties;
        for (int i = 0; i < 1999; ++i)
            empties += frame(0x0, {}, false);
        QTest::newRow("empty fragments without end")
            << frame(0x1, "ab", false) + empties + frame(0x0, "z") << "ping:p failure:1009";
        QTest::newRow("empty fragments up to the bound")
            << frame(0x1, "ab", false) + empties.chopped(4) + frame(0x0, {}) + frame(0x1, "next")
            << "ping:p text:ab text:next";
        const QByteArray part(500, 'p');
        QByteArray skippedParts = frame(0x2, part, false);
        for (int i = 0; i < 7; ++i)
            skippedParts += frame(0x0, part, false);
        // Eight parts of 502 bytes: 4,016 on the wire.
        QTest::newRow("fragments of a skipped message without end")
            << skippedParts + frame(0x0, part) << "ping:p failure:1009";
        QTest::newRow("one frame far longer than the bound")
            << QByteArray("\x82\x7F\x00\x00\x01\x00\x00\x00\x00\x00", 10) + QByteArray(5000, 'x')
            << "ping:p failure:1009";
        QTest::newRow("one skipped frame at the bound")
            << frame(0x2, QByteArray(kOnWire - 4, 's')) + frame(0x2, "next")
            << "ping:p skipped-binary binary:4";
        QTest::newRow("one skipped frame a byte over")
            << frame(0x2, QByteArray(kOnWire - 3, 's')) + frame(0x2, "next") << "ping:p failure:1009";
    }
    void messageOverItsBoundOnTheWireFails()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, events);
        // A ping first: control frames are no part of the message.
        const QByteArray input = frame(0x9, "p") + bytes;
        for (const qsizetype piece : {qsizetype(1), qsizetype(64), input.size()}) {
            WebSocketReader reader(kSmallLimit, kOnWire);
            QList<Event> seen;
            for (qsizetype offset = 0; offset < input.size(); offset += piece) {
                reader.append(QByteArrayView(input).sliced(offset, std::min(piece, input.size() - offset)));
                seen += drain(reader);
                if (!seen.isEmpty() &&
                    (seen.last().kind == Event::close || seen.last().kind == Event::failure))
                    break;
            }
            QCOMPARE(describe(seen), events);
            if (seen.last().kind == Event::failure)
                QCOMPARE(seen.last().reason, QStringLiteral("message too big"));
        }
    }

    // 20 MB of text in the way a peer may send it: held at most up to the limit, and not at all when
    // the first frame already says it is too long.
    void twentyMegabytesPassWithinTheLimit_data()
    {
        QTest::addColumn<int>("fragment");
        QTest::addColumn<qint64>("mostHeld");
        // 256 KiB is the size of each append. The 10 bytes allow for a frame head with a 64-bit
        // length (2 + 8).
        const qint64 piece = 256 * 1024;
        // A single frame gives its full length in its head, so the reader can skip it as the bytes
        // arrive and hold no more than one piece and a head.
        QTest::newRow("one frame") << 0 << piece + 10;
        QTest::newRow("fragments of 512 KiB")
            << 512 * 1024 << WebSocketReader::kDefaultMaxMessage + piece + 10;
    }
    void twentyMegabytesPassWithinTheLimit()
    {
        QFETCH(int, fragment);
        QFETCH(qint64, mostHeld);
        const qsizetype piece = 256 * 1024;
        // Just over 20 MiB of text, above the 16 MiB default limit in both rows.
        const QByteArray text = "{\"type\":\"novel\",\"pad\":\"" + QByteArray(20 * 1024 * 1024, 'x') + "\"}";
        QByteArray bytes;
        const qsizetype step = fragment ? fragment : text.size();
        for (qsizetype offset = 0; offset < text.size(); offset += step)
            bytes += frame(offset == 0 ? 0x1 : 0x0, text.mid(offset, step), offset + step >= text.size());
        bytes += frame(0x2, "after");
        WebSocketReader reader; // the default limit, 16 MiB
        QList<Event> seen;
        for (qsizetype offset = 0; offset < bytes.size(); offset += piece) {
            reader.append(QByteArrayView(bytes).sliced(offset, std::min(piece, bytes.size() - offset)));
            seen += drain(reader);
        }
        // The text is skipped whole, and the binary frame after it is still read.
        QCOMPARE(describe(seen), QStringLiteral("skipped-text binary:5"));
        QVERIFY2(reader.peakHeld() <= mostHeld, qPrintable(QString::number(reader.peakHeld())));
    }
};

// Runs the test with a QCoreApplication only. The moc include is needed because the Q_OBJECT class
// is declared in this file.
QTEST_GUILESS_MAIN(TestWebSocketFrames)
#include "tst_web_socket_frames.moc"
