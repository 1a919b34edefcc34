#pragma once

#include "engine/encodable_value.h"
#include "engine/method_channel.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace tamsu::engine {

// The standard message codec: one type byte per value, little-endian numbers, sizes in
// one byte (below 254), or 254 plus two bytes, or 255 plus four bytes; doubles aligned
// to eight bytes from the start of the message.
class StandardMessageCodec {
public:
    static QByteArray encode(const EncodableValue &value);
    // Nothing (and `error` says why) for bytes that are not exactly one well-formed value.
    static std::optional<EncodableValue> decode(const QByteArray &bytes, QString *error = nullptr);
};

// Method calls and their answers over the standard message codec. A call is the method
// name followed by its arguments; an answer is an envelope: 0 and the result, 1 and the
// error's code, message and details, or 2 alone for "not implemented".
class StandardMethodCodec {
public:
    static QByteArray encodeMethodCall(const MethodCall &call);
    static std::optional<MethodCall> decodeMethodCall(const QByteArray &bytes, QString *error = nullptr);

    static QByteArray encodeSuccessEnvelope(const EncodableValue &result = {});
    static QByteArray encodeErrorEnvelope(const QString &code, const QString &message = {},
                                          const EncodableValue &details = {});
    static QByteArray encodeNotImplementedEnvelope();
    static QByteArray encodeResponse(const MethodResponse &response);
    static std::optional<MethodResponse> decodeEnvelope(const QByteArray &bytes, QString *error = nullptr);
};

} // namespace tamsu::engine
