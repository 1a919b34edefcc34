#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace tamsu::engine {

// One side of the engine's message bus. The host program and the application library
// each hold one side; a message sent on one side reaches the handler that the other
// side registered for that channel, on a later turn of the event loop.
class BinaryMessenger {
public:
    // Called with the reply bytes; an empty array means "no handler answered".
    using BinaryReply = std::function<void(const QByteArray &reply)>;
    using BinaryMessageHandler = std::function<void(const QByteArray &message, BinaryReply reply)>;

    virtual ~BinaryMessenger() = default;
    virtual void send(const QString &channel, const QByteArray &message, BinaryReply reply = {}) = 0;
    virtual void setMessageHandler(const QString &channel, BinaryMessageHandler handler) = 0;
};

// The application library's side of the running engine's bus; null when no engine runs
// (in most tests). Set by the engine when it starts.
BinaryMessenger *appMessenger();
void setAppMessenger(BinaryMessenger *messenger);

} // namespace tamsu::engine
