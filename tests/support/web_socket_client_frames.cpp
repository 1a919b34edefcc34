/*
 * Parses WebSocket client frames off the front of a byte buffer. Each complete frame is consumed
 * and unmasked, and a trailing partial frame is left for the next call.
 */
#include "support/web_socket_client_frames.h"

#include <QtEndian>

namespace tamsu::test {

QList<ClientFrame> takeClientFrames(QByteArray &bytes)
{
    QList<ClientFrame> frames;
    for (;;) {
        if (bytes.size() < 2)
            return frames;
        const auto *head = reinterpret_cast<const uchar *>(bytes.constData());
        // The low seven bits of the second byte hold the length, or 126 or 127 to say that a 16-
        // or 64-bit big-endian length follows.
        qint64 length = head[1] & 0x7F;
        int offset = 2;
        if (length == 126) {
            if (bytes.size() < 4)
                return frames;
            length = qFromBigEndian<quint16>(head + 2);
            offset = 4;
        } else if (length == 127) {
            if (bytes.size() < 10)
                return frames;
            length = qint64(qFromBigEndian<quint64>(head + 2));
            offset = 10;
        }
        ClientFrame frame;
        frame.opcode = head[0] & 0x0F;
        frame.masked = head[1] & 0x80;
        const int keySize = frame.masked ? 4 : 0;
        // A frame not yet wholly received stops parsing and stays in bytes.
        if (bytes.size() < offset + keySize + length)
            return frames;
        frame.key = bytes.mid(offset, keySize);
        frame.payload = bytes.mid(offset + keySize, length);
        // Each payload byte is XORed with the key byte at its index modulo four; for example, byte
        // 5 uses key byte 1.
        for (qsizetype i = 0; frame.masked && i < frame.payload.size(); ++i)
            frame.payload[i] = char(frame.payload[i] ^ frame.key[i % 4]);
        bytes.remove(0, offset + keySize + length);
        frames.append(frame);
    }
}

quint16 closeCode(const ClientFrame &frame)
{
    return frame.payload.size() >= 2 ? qFromBigEndian<quint16>(frame.payload.constData()) : 0;
}

} // namespace tamsu::test
