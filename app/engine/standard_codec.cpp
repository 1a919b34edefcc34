/*
 * Encodes EncodableValue trees to bytes and back, and builds method calls and reply envelopes on
 * top of that. Writer appends a type byte for each value, followed by its payload: fixed-width
 * numbers in little-endian order, lengths in a one-, three- or five-byte size form, and doubles
 * aligned to eight bytes from the start of the buffer. Reader walks the same layout, checks every
 * length against the bytes left and stops at the first fault; the fault's text and byte offset
 * become the caller's error. Every public decoder also requires the message to end exactly where
 * its value ends.
 */
#include "engine/standard_codec.h"

#include <QStringDecoder>
#include <QtEndian>

#include <cstring>

namespace tamsu::engine {

namespace {

// The tag byte written before each value. A bool needs no payload, since true and false have tags
// of their own; the reader rejects any tag not listed here.
enum Type : quint8 {
    typeNull = 0,
    typeTrue = 1,
    typeFalse = 2,
    typeInt32 = 3,
    typeInt64 = 4,
    typeFloat64 = 6,
    typeString = 7,
    typeBytes = 8,
    typeList = 12,
    typeMap = 13,
};

// The first byte of a reply. Success is followed by one value, error by a code, a message and
// details, and not implemented by nothing.
enum Envelope : quint8 {
    envelopeSuccess = 0,
    envelopeError = 1,
    envelopeNotImplemented = 2,
};

// Deeper nesting than this is refused, so hostile bytes cannot exhaust the stack.
constexpr int maxDepth = 256;

// Appends to `bytes`, which starts empty, so its size is also the offset that alignment is
// measured from.
class Writer {
public:
    QByteArray bytes;

    void writeByte(quint8 byte) { bytes.append(static_cast<char>(byte)); }

    // Writes fixed-width, little-endian bytes whatever the host's byte order; an int32 takes four
    // bytes and an int64 eight.
    template <typename T> void writeNumber(T value)
    {
        char buffer[sizeof(T)];
        qToLittleEndian(value, buffer);
        bytes.append(buffer, sizeof(T));
    }

    // Lengths below 254 take one byte, lengths up to 65535 take a 254 marker plus two bytes, and
    // larger ones a 255 marker plus four bytes. For example, 300 becomes 254, 0x2C, 0x01.
    void writeSize(qsizetype size)
    {
        if (size < 254) {
            writeByte(static_cast<quint8>(size));
        } else if (size <= 0xffff) {
            writeByte(254);
            writeNumber(static_cast<quint16>(size));
        } else {
            writeByte(255);
            writeNumber(static_cast<quint32>(size));
        }
    }

    // Pads with zero bytes until the buffer length is a multiple of `alignment`; with 13 bytes
    // written and alignment 8, three zeros follow.
    void writeAlignment(int alignment)
    {
        while (bytes.size() % alignment != 0)
            writeByte(0);
    }

    void writeBlob(const QByteArray &blob)
    {
        writeSize(blob.size());
        bytes.append(blob);
    }

    // Dispatches on the held alternative to the matching private write overload; lists and maps
    // recurse back through here.
    void writeValue(const EncodableValue &value)
    {
        std::visit([this](const auto &v) { write(v); }, static_cast<const EncodableValue::variant &>(value));
    }

private:
    void write(std::monostate) { writeByte(typeNull); }
    void write(bool v) { writeByte(v ? typeTrue : typeFalse); }
    void write(int32_t v)
    {
        writeByte(typeInt32);
        writeNumber(v);
    }
    void write(int64_t v)
    {
        writeByte(typeInt64);
        writeNumber(v);
    }
    // Alignment comes after the tag byte, so the eight payload bytes start at an offset divisible
    // by eight. The bits are copied rather than converted, so the exact value is kept.
    void write(double v)
    {
        writeByte(typeFloat64);
        writeAlignment(8);
        quint64 bits;
        std::memcpy(&bits, &v, sizeof bits);
        writeNumber(bits);
    }
    // Strings travel as UTF-8, prefixed with their byte length, not their character count.
    void write(const QString &v)
    {
        writeByte(typeString);
        writeBlob(v.toUtf8());
    }
    void write(const QByteArray &v)
    {
        writeByte(typeBytes);
        writeBlob(v);
    }
    void write(const EncodableList &list)
    {
        writeByte(typeList);
        writeSize(static_cast<qsizetype>(list.size()));
        for (const EncodableValue &item : list)
            writeValue(item);
    }
    // Entries go out in their stored order, key before value, preceded by the entry count rather
    // than a byte count.
    void write(const EncodableMap &map)
    {
        writeByte(typeMap);
        writeSize(static_cast<qsizetype>(map.size()));
        for (const auto &[key, item] : map) {
            writeValue(key);
            writeValue(item);
        }
    }
};

// Reads values with every length checked against what is left; the first fault stops
// the reader and is kept in `error`.
class Reader {
public:
    // Keeps a reference to `bytes`, so the array must outlive the reader; each decoder below holds
    // both in one scope.
    explicit Reader(const QByteArray &bytes)
        : m_bytes(bytes)
    {
    }

    // Empty while reading succeeds; after a fault it holds the first fault only.
    QString error;

    bool failed() const { return !error.isEmpty(); }
    bool atEnd() const { return m_pos == m_bytes.size(); }
    qsizetype remaining() const { return m_bytes.size() - m_pos; }

    // Later faults leave the first message in place. It returns false so that readers can write
    // `return fail(...)`.
    bool fail(const QString &why)
    {
        if (error.isEmpty())
            error = why + QStringLiteral(" at byte ") + QString::number(m_pos);
        return false;
    }

    bool readByte(quint8 &byte)
    {
        if (remaining() < 1)
            return fail(QStringLiteral("unexpected end of message"));
        byte = static_cast<quint8>(m_bytes[m_pos++]);
        return true;
    }

    // The width is checked first, so a truncated number never reads past the array.
    template <typename T> bool readNumber(T &value)
    {
        if (remaining() < static_cast<qsizetype>(sizeof(T)))
            return fail(QStringLiteral("unexpected end of message"));
        value = qFromLittleEndian<T>(m_bytes.constData() + m_pos);
        m_pos += sizeof(T);
        return true;
    }

    // Mirrors writeSize: a first byte below 254 is the size itself, while 254 and 255 announce a
    // two- or four-byte size.
    bool readSize(qsizetype &size)
    {
        quint8 first = 0;
        if (!readByte(first))
            return false;
        if (first < 254) {
            size = first;
        } else if (first == 254) {
            quint16 value = 0;
            if (!readNumber(value))
                return false;
            size = value;
        } else {
            quint32 value = 0;
            if (!readNumber(value))
                return false;
            size = static_cast<qsizetype>(value);
        }
        // Only the shortest form is accepted, as the writer makes it, so a message has one
        // spelling and decoding is the exact inverse of encoding.
        const bool shortest = first < 254 || (first == 254 && size >= 254) || (first == 255 && size > 0xffff);
        // For example, 254 followed by the two bytes of 16 is refused, because 16 fits in the
        // single-byte form.
        if (!shortest)
            return fail(QStringLiteral("size not in its shortest form"));
        return true;
    }

    // Padding counts from the start of the message, as the writer's does. At position 5 with
    // alignment 8 it is three bytes; at position 8 it is none.
    bool readAlignment(int alignment)
    {
        const qsizetype padding = (alignment - m_pos % alignment) % alignment;
        if (remaining() < padding)
            return fail(QStringLiteral("unexpected end of message"));
        for (qsizetype i = 0; i < padding; ++i) {
            // Nonzero padding is refused, so that decoding stays the exact inverse of encoding.
            if (m_bytes[m_pos + i] != 0)
                return fail(QStringLiteral("padding is not zero"));
        }
        m_pos += padding;
        return true;
    }

    bool readBlob(QByteArray &blob)
    {
        qsizetype size = 0;
        if (!readSize(size))
            return false;
        // The declared size is checked before `mid`, so an oversized length fails instead of
        // copying.
        if (size > remaining())
            return fail(QStringLiteral("length runs past the end of the message"));
        blob = m_bytes.mid(m_pos, size);
        m_pos += size;
        return true;
    }

    // `depth` counts the lists and maps around a value, starting at 0 for the top value, so a
    // value nested at depth 257 is refused.
    std::optional<EncodableValue> readValue(int depth = 0)
    {
        if (depth > maxDepth) {
            fail(QStringLiteral("values nested too deeply"));
            return std::nullopt;
        }
        quint8 type = 0;
        if (!readByte(type))
            return std::nullopt;
        // Each case consumes exactly its own payload; list and map reading pass `depth` on, so the
        // nested readValue calls count it.
        switch (type) {
        case typeNull:
            return EncodableValue();
        case typeTrue:
            return EncodableValue(true);
        case typeFalse:
            return EncodableValue(false);
        case typeInt32: {
            int32_t value = 0;
            if (!readNumber(value))
                return std::nullopt;
            return EncodableValue(value);
        }
        case typeInt64: {
            int64_t value = 0;
            if (!readNumber(value))
                return std::nullopt;
            return EncodableValue(value);
        }
        // Padding is skipped before the eight bytes, matching the zeros the writer puts after the
        // tag.
        case typeFloat64: {
            quint64 bits = 0;
            if (!readAlignment(8) || !readNumber(bits))
                return std::nullopt;
            double value;
            std::memcpy(&value, &bits, sizeof value);
            return EncodableValue(value);
        }
        case typeString: {
            QByteArray utf8;
            if (!readBlob(utf8))
                return std::nullopt;
            // Stateless: a sequence cut off at the end is an error, not state kept for more
            // bytes. An initial byte-order mark is text like any other and stays.
            QStringDecoder decoder(QStringDecoder::Utf8,
                                   QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
            QString text = decoder(utf8);
            // A malformed or truncated sequence rejects the whole string, rather than keeping
            // replacement characters.
            if (decoder.hasError()) {
                fail(QStringLiteral("string is not valid UTF-8"));
                return std::nullopt;
            }
            return EncodableValue(std::move(text));
        }
        case typeBytes: {
            QByteArray blob;
            if (!readBlob(blob))
                return std::nullopt;
            return EncodableValue(std::move(blob));
        }
        case typeList:
            return readList(depth);
        case typeMap:
            return readMap(depth);
        // Any other tag fails, with its number in the message.
        default:
            fail(QStringLiteral("unknown value type %1").arg(type));
            return std::nullopt;
        }
    }

private:
    std::optional<EncodableValue> readList(int depth)
    {
        qsizetype count = 0;
        if (!readSize(count))
            return std::nullopt;
        // Every element takes at least one byte: a larger count cannot be honest.
        if (count > remaining()) {
            fail(QStringLiteral("list length runs past the end of the message"));
            return std::nullopt;
        }
        EncodableList list;
        // The count is bounded by the remaining bytes before this reserve, so a forged count
        // cannot reserve more elements than there are bytes.
        list.reserve(static_cast<size_t>(count));
        for (qsizetype i = 0; i < count; ++i) {
            std::optional<EncodableValue> item = readValue(depth + 1);
            if (!item)
                return std::nullopt;
            list.push_back(std::move(*item));
        }
        return EncodableValue(std::move(list));
    }

    std::optional<EncodableValue> readMap(int depth)
    {
        qsizetype count = 0;
        if (!readSize(count))
            return std::nullopt;
        // Each entry is a key and a value of at least one byte each, so at most half of the
        // remaining bytes can form entries. With 5 bytes left, a count of 3 fails.
        if (count > remaining() / 2) {
            fail(QStringLiteral("map length runs past the end of the message"));
            return std::nullopt;
        }
        EncodableMap map;
        map.reserve(static_cast<size_t>(count));
        for (qsizetype i = 0; i < count; ++i) {
            std::optional<EncodableValue> key = readValue(depth + 1);
            if (!key)
                return std::nullopt;
            std::optional<EncodableValue> item = readValue(depth + 1);
            if (!item)
                return std::nullopt;
            // Duplicate keys are kept as separate entries, in decoded order.
            map.emplace_back(std::move(*key), std::move(*item));
        }
        return EncodableValue(std::move(map));
    }

    const QByteArray &m_bytes;
    qsizetype m_pos = 0;
};

// Writes only when the caller asked for the error text.
void setError(QString *target, const QString &error)
{
    if (target)
        *target = error;
}

// Reports trailing bytes only when nothing failed earlier, so the first fault stays the reported
// one. Returns whether the reader is still without fault.
bool expectEnd(Reader &reader)
{
    if (!reader.failed() && !reader.atEnd())
        reader.fail(QStringLiteral("unexpected bytes after the message"));
    return !reader.failed();
}

// Null decodes to a null QString, so an error message may be absent; any type other than string or
// null fails.
std::optional<QString> readOptionalString(Reader &reader, const QString &what)
{
    std::optional<EncodableValue> value = reader.readValue();
    if (!value)
        return std::nullopt;
    if (value->isNull())
        return QString();
    if (const QString *text = std::get_if<QString>(&*value))
        return *text;
    reader.fail(what + QStringLiteral(" is not a string"));
    return std::nullopt;
}

} // namespace

QByteArray StandardMessageCodec::encode(const EncodableValue &value)
{
    Writer writer;
    writer.writeValue(value);
    return writer.bytes;
}

// Only a message that is exactly one value is accepted; two values back to back fail with
// "unexpected bytes after the message".
std::optional<EncodableValue> StandardMessageCodec::decode(const QByteArray &bytes, QString *error)
{
    Reader reader(bytes);
    std::optional<EncodableValue> value = reader.readValue();
    if (!value || !expectEnd(reader)) {
        setError(error, reader.error);
        return std::nullopt;
    }
    return value;
}

// A call is two values back to back, the method name as a string and then the arguments, with no
// envelope byte in front.
QByteArray StandardMethodCodec::encodeMethodCall(const MethodCall &call)
{
    Writer writer;
    writer.writeValue(call.method);
    writer.writeValue(call.arguments);
    return writer.bytes;
}

std::optional<MethodCall> StandardMethodCodec::decodeMethodCall(const QByteArray &bytes, QString *error)
{
    Reader reader(bytes);
    std::optional<EncodableValue> method = reader.readValue();
    // `name` stays valid because `method` lives to the end of the function. If `method` itself
    // failed, the reader has already failed and the arguments are not read.
    const QString *name = method ? std::get_if<QString>(&*method) : nullptr;
    if (method && !name)
        reader.fail(QStringLiteral("method name is not a string"));
    std::optional<EncodableValue> arguments;
    if (!reader.failed())
        arguments = reader.readValue();
    if (!arguments || !expectEnd(reader)) {
        setError(error, reader.error);
        return std::nullopt;
    }
    return MethodCall{*name, std::move(*arguments)};
}

QByteArray StandardMethodCodec::encodeSuccessEnvelope(const EncodableValue &result)
{
    Writer writer;
    writer.writeByte(envelopeSuccess);
    writer.writeValue(result);
    return writer.bytes;
}

QByteArray StandardMethodCodec::encodeErrorEnvelope(const QString &code, const QString &message,
                                                    const EncodableValue &details)
{
    Writer writer;
    writer.writeByte(envelopeError);
    writer.writeValue(code);
    // A null message is written as the null value rather than as a string.
    writer.writeValue(message.isNull() ? EncodableValue() : EncodableValue(message));
    writer.writeValue(details);
    return writer.bytes;
}

QByteArray StandardMethodCodec::encodeNotImplementedEnvelope()
{
    Writer writer;
    writer.writeByte(envelopeNotImplemented);
    return writer.bytes;
}

// Encodes only the fields that belong to the response's kind; an error response's `result`, for
// example, is not sent.
QByteArray StandardMethodCodec::encodeResponse(const MethodResponse &response)
{
    switch (response.kind) {
    case MethodResponse::Kind::success:
        return encodeSuccessEnvelope(response.result);
    case MethodResponse::Kind::error:
        return encodeErrorEnvelope(response.errorCode, response.errorMessage, response.errorDetails);
    // Breaks out to the shared return below, which also serves any kind value outside the enum.
    case MethodResponse::Kind::notImplemented:
        break;
    }
    return encodeNotImplementedEnvelope();
}

std::optional<MethodResponse> StandardMethodCodec::decodeEnvelope(const QByteArray &bytes, QString *error)
{
    Reader reader(bytes);
    quint8 kind = 0;
    std::optional<MethodResponse> response;
    // Reads the kind byte and then what that kind carries; a truncated or malformed part leaves
    // `response` empty and `reader.error` set.
    if (reader.readByte(kind)) {
        switch (kind) {
        case envelopeSuccess:
            if (std::optional<EncodableValue> result = reader.readValue())
                response = MethodResponse::success(std::move(*result));
            break;
        case envelopeError: {
            std::optional<EncodableValue> code = reader.readValue();
            // A missing code has already failed inside readValue; a code of any other type fails
            // here.
            if (code && !std::holds_alternative<QString>(*code)) {
                reader.fail(QStringLiteral("error code is not a string"));
                break;
            }
            // Each later part is read only if the part before it succeeded, so the reported fault
            // is the first one.
            std::optional<QString> message =
                code ? readOptionalString(reader, QStringLiteral("error message")) : std::nullopt;
            std::optional<EncodableValue> details = message ? reader.readValue() : std::nullopt;
            // std::get is reached only when `code` held a QString, as checked above.
            if (details)
                response = MethodResponse::error(std::get<QString>(*code), *message, std::move(*details));
            break;
        }
        case envelopeNotImplemented:
            response = MethodResponse::notImplemented();
            break;
        default:
            reader.fail(QStringLiteral("unknown envelope %1").arg(kind));
            break;
        }
    }
    // Trailing bytes after a complete envelope fail too, for example a not-implemented byte
    // followed by anything at all.
    if (!response || !expectEnd(reader)) {
        setError(error, reader.error);
        return std::nullopt;
    }
    return response;
}

} // namespace tamsu::engine
