/*
 * Sends method calls as coroutines and installs call handlers. It turns MethodCall and
 * MethodResponse into bytes with the standard method codec and moves those bytes over a
 * BinaryMessenger. invokeMethod encodes and sends the call, then suspends on a ReplyAwaiter until
 * the messenger's callback fills a shared PendingReply; transport faults become "channel-error"
 * responses. setMethodCallHandler wraps the handler so that incoming bytes are decoded, faults are
 * answered with error envelopes and the handler's reply is encoded back. A channel holds only a
 * non-owning messenger pointer, which may be null.
 */
#include "engine/method_channel.h"

#include "engine/standard_codec.h"

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>

namespace tamsu::engine {

namespace {

// Code for every fault of the transport rather than of the remote handler.
const QString channelError = QStringLiteral("channel-error");

// Carries the raw answer from the messenger's callback to the awaiting coroutine,
// whichever of the two comes first.
struct PendingReply {
    std::optional<QByteArray> bytes;
    std::coroutine_handle<> waiter;

    // If the reply comes before the coroutine awaits, only `bytes` is set, and await_ready later
    // sees it and skips suspending.
    void deliver(const QByteArray &reply)
    {
        bytes = reply;
        // The waiter is cleared before resuming, so a later delivery cannot resume the finished
        // coroutine a second time.
        if (waiter)
            std::exchange(waiter, nullptr).resume();
    }
};

struct ReplyAwaiter {
    // Shared with the send callback, so whichever of the two lives longer keeps the reply alive.
    std::shared_ptr<PendingReply> pending;

    bool await_ready() const noexcept { return pending->bytes.has_value(); }
    void await_suspend(std::coroutine_handle<> handle) noexcept { pending->waiter = handle; }
    QByteArray await_resume() const { return *pending->bytes; }
};

} // namespace

MethodResponse MethodResponse::success(EncodableValue value)
{
    MethodResponse response;
    response.result = std::move(value);
    return response;
}

MethodResponse MethodResponse::error(QString code, QString message, EncodableValue details)
{
    MethodResponse response;
    response.kind = Kind::error;
    response.errorCode = std::move(code);
    response.errorMessage = std::move(message);
    response.errorDetails = std::move(details);
    return response;
}

MethodResponse MethodResponse::notImplemented()
{
    MethodResponse response;
    response.kind = Kind::notImplemented;
    return response;
}

MethodChannel::MethodChannel(QString name, BinaryMessenger *messenger)
    : m_name(std::move(name))
    , m_messenger(messenger)
{
}

QCoro::Task<MethodResponse> MethodChannel::invokeMethod(const QString &method, EncodableValue arguments)
{
    // Copied now: the channel object may be gone when the answer arrives.
    const QString name = m_name;
    // Without a messenger nothing is sent, and the error comes back at once.
    if (!m_messenger)
        co_return MethodResponse::error(channelError, QStringLiteral("no engine is running"));
    auto pending = std::make_shared<PendingReply>();
    m_messenger->send(name, StandardMethodCodec::encodeMethodCall({method, std::move(arguments)}),
                      [pending](const QByteArray &reply) { pending->deliver(reply); });
    // Named, not a braced temporary: GCC 12 frees the temporary's shared_ptr while the
    // coroutine still uses it.
    ReplyAwaiter answer{pending};
    const QByteArray reply = co_await answer;
    // A real envelope always holds at least its kind byte, so an empty reply can only mean that no
    // handler answered.
    if (reply.isEmpty())
        co_return MethodResponse::error(channelError, QStringLiteral("no handler on channel ") + name);
    QString why;
    std::optional<MethodResponse> response = StandardMethodCodec::decodeEnvelope(reply, &why);
    if (!response)
        co_return MethodResponse::error(channelError, QStringLiteral("undecodable reply: ") + why);
    co_return std::move(*response);
}

// No reply callback is given, so whatever the other side answers is dropped.
void MethodChannel::invokeMethodAndForget(const QString &method, EncodableValue arguments)
{
    if (m_messenger)
        m_messenger->send(m_name, StandardMethodCodec::encodeMethodCall({method, std::move(arguments)}));
}

void MethodChannel::setMethodCallHandler(Handler handler)
{
    if (!m_messenger)
        return;
    if (!handler) {
        m_messenger->setMessageHandler(m_name, {});
        return;
    }
    m_messenger->setMessageHandler(
        m_name,
        [handler = std::move(handler)](const QByteArray &message, const BinaryMessenger::BinaryReply &reply) {
            QString why;
            const std::optional<MethodCall> call = StandardMethodCodec::decodeMethodCall(message, &why);
            if (!call) {
                // A call that cannot be decoded never reaches the handler; the sender gets a
                // "malformed-call" error envelope carrying the decoder's reason.
                reply(StandardMethodCodec::encodeErrorEnvelope(QStringLiteral("malformed-call"), why));
                return;
            }
            try {
                // Each MethodResponse is encoded into its envelope before it goes back through the
                // messenger's reply.
                handler(*call, [reply](const MethodResponse &response) {
                    reply(StandardMethodCodec::encodeResponse(response));
                });
            } catch (const std::exception &e) {
                reply(StandardMethodCodec::encodeErrorEnvelope(QStringLiteral("handler-error"),
                                                               QString::fromUtf8(e.what())));
            }
        });
}

} // namespace tamsu::engine
