/*
 * Implements the bus as two Side messengers that point at each other, each with its own table of
 * channel handlers. send on one side posts a queued call that hands the bytes to the peer's
 * deliver. deliver runs the peer's handler and gives it a reply callback, which posts the answer
 * back to the sender's callback, again queued. Both hops use the bus as their Qt context object,
 * so calls still queued when it is destroyed are discarded.
 */
#include "engine/message_bus.h"

#include "platform/debug_log.h"

#include <QHash>
#include <QPointer>

#include <exception>

namespace tamsu::engine {

class MessageBus::Side : public BinaryMessenger {
public:
    explicit Side(MessageBus *bus)
        : m_bus(bus)
    {
    }

    void connectTo(Side *peer) { m_peer = peer; }

    void send(const QString &channel, const QByteArray &message, BinaryReply reply) override
    {
        Side *peer = m_peer;
        QMetaObject::invokeMethod(
            m_bus,
            [peer, channel, message, reply = std::move(reply)]() mutable {
                peer->deliver(channel, message, std::move(reply));
            },
            Qt::QueuedConnection);
    }

    void setMessageHandler(const QString &channel, BinaryMessageHandler handler) override
    {
        // An empty handler unregisters the channel, so later messages on it get the empty "no
        // handler" reply.
        if (handler)
            m_handlers[channel] = std::move(handler);
        else
            m_handlers.remove(channel);
    }

private:
    // Runs the handler for `channel` on this side; its answer travels back to the sender's
    // callback on a later turn, once at most.
    void deliver(const QString &channel, const QByteArray &message, BinaryReply reply)
    {
        // Every copy of `answer` shares this flag, so only the first call counts, even if the
        // handler stores the callback and calls it twice.
        auto answered = std::make_shared<bool>(false);
        BinaryReply answer = [bus = QPointer<MessageBus>(m_bus), answered,
                              reply = std::move(reply)](const QByteArray &bytes) {
            // An answer that comes after the bus is destroyed has no context to be posted on and
            // is dropped.
            if (*answered || !bus)
                return;
            *answered = true;
            // A sender that passed no callback still has its call marked answered.
            if (!reply)
                return;
            QMetaObject::invokeMethod(
                bus, [reply, bytes] { reply(bytes); }, Qt::QueuedConnection);
        };
        // A copy: the handler may replace itself while it runs.
        const BinaryMessageHandler handler = m_handlers.value(channel);
        // An empty reply is the messenger's signal that no handler answered.
        if (!handler) {
            answer({});
            return;
        }
        // An exception must not unwind into the event loop; the sender hears "no answer".
        try {
            handler(message, answer);
        } catch (const std::exception &e) {
            debugPrint(QStringLiteral("[engine] handler of ") + channel + QStringLiteral(" failed: ") +
                       QString::fromUtf8(e.what()));
            // Exceptions that do not derive from std::exception land in the next clause and get
            // the same empty reply.
            answer({});
        } catch (...) {
            debugPrint(QStringLiteral("[engine] handler of ") + channel + QStringLiteral(" failed"));
            answer({});
        }
    }

    MessageBus *m_bus;
    Side *m_peer = nullptr;
    QHash<QString, BinaryMessageHandler> m_handlers;
};

MessageBus::MessageBus(QObject *parent)
    : QObject(parent)
    , m_hostSide(std::make_unique<Side>(this))
    , m_appSide(std::make_unique<Side>(this))
{
    m_hostSide->connectTo(m_appSide.get());
    m_appSide->connectTo(m_hostSide.get());
}

MessageBus::~MessageBus() = default;

BinaryMessenger *MessageBus::hostSide() const
{
    return m_hostSide.get();
}

BinaryMessenger *MessageBus::appSide() const
{
    return m_appSide.get();
}

} // namespace tamsu::engine
