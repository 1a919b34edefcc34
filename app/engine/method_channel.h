#pragma once

#include "engine/binary_messenger.h"
#include "engine/encodable_value.h"

#include <QCoro/QCoroTask>

#include <functional>

namespace tamsu::engine {

struct MethodCall {
    QString method;
    EncodableValue arguments;
};

// The answer to a method call: success with a value, an error, or not implemented.
// A transport failure (no handler on the other side, undecodable reply) is an error
// with the code "channel-error".
struct MethodResponse {
    enum class Kind { success, error, notImplemented };
    Kind kind = Kind::success;
    EncodableValue result;
    QString errorCode;
    QString errorMessage;
    EncodableValue errorDetails;

    static MethodResponse success(EncodableValue value = {});
    static MethodResponse error(QString code, QString message = {}, EncodableValue details = {});
    static MethodResponse notImplemented();
};

// A named channel over a binary messenger, using the standard method codec.
class MethodChannel {
public:
    using Reply = std::function<void(MethodResponse)>;
    using Handler = std::function<void(const MethodCall &call, Reply reply)>;

    MethodChannel(QString name, BinaryMessenger *messenger);

    const QString &name() const { return m_name; }

    // Sends the call; completes with the other side's answer (never throws).
    QCoro::Task<MethodResponse> invokeMethod(const QString &method, EncodableValue arguments = {});
    // Sends the call without waiting for an answer.
    void invokeMethodAndForget(const QString &method, EncodableValue arguments = {});

    // Replaces the channel's handler on this side; an empty handler removes it.
    // The handler must call `reply` exactly once.
    void setMethodCallHandler(Handler handler);

private:
    QString m_name;
    BinaryMessenger *m_messenger;
};

} // namespace tamsu::engine
