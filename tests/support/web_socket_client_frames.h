#pragma once

#include <QByteArray>
#include <QList>

namespace tamsu::test {

// A frame from a WebSocket client taken apart: opcode, unmasked payload, and its mask key.
struct ClientFrame {
    quint8 opcode = 0;
    bool masked = false;
    QByteArray key;
    QByteArray payload;
};

// Takes every whole client frame off the front of `bytes`.
QList<ClientFrame> takeClientFrames(QByteArray &bytes);

// The status code of a close frame's payload, or 0 when it carries none.
quint16 closeCode(const ClientFrame &frame);

} // namespace tamsu::test
