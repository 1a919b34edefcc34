/*
 * Tests StandardMessageCodec and StandardMethodCodec at three levels: values round-trip with their
 * exact variant alternative, encodings match fixed byte sequences, and bad input is rejected with
 * a non-empty error text. Method calls and the success, error and not-implemented envelopes are
 * built on the value codec and are checked the same way. The malformed rows set the decoder's
 * rules: no bytes may trail, lengths may not run past the input, sizes must use their shortest
 * form, alignment padding must be zero and nesting depth is bounded.
 */
#include "engine/standard_codec.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace tamsu::engine;

// Needed so EncodableValue can be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(tamsu::engine::EncodableValue)

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// Wraps 7 in depth lists, for example nested(2) is [[7]].
EncodableValue nested(int depth)
{
    EncodableValue value(int32_t(7));
    for (int i = 0; i < depth; ++i)
        value = EncodableList{value};
    return value;
}

} // namespace

class TestStandardCodec : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void roundTrip_data()
    {
        QTest::addColumn<EncodableValue>("value");
        QTest::newRow("null") << EncodableValue();
        QTest::newRow("true") << EncodableValue(true);
        QTest::newRow("false") << EncodableValue(false);
        QTest::newRow("int32 min") << EncodableValue(std::numeric_limits<int32_t>::min());
        QTest::newRow("int32 max") << EncodableValue(std::numeric_limits<int32_t>::max());
        QTest::newRow("int64 min") << EncodableValue(std::numeric_limits<int64_t>::min());
        // The index() check in roundTrip catches a decoder that narrows a small int64 into an
        // int32.
        QTest::newRow("int64 small stays int64") << EncodableValue(int64_t(1));
        QTest::newRow("double") << EncodableValue(0.1);
        QTest::newRow("negative zero") << EncodableValue(-0.0);
        QTest::newRow("infinity") << EncodableValue(std::numeric_limits<double>::infinity());
        QTest::newRow("denormal") << EncodableValue(std::numeric_limits<double>::denorm_min());
        QTest::newRow("empty string") << EncodableValue(QString());
        QTest::newRow("unicode string") << EncodableValue(QStringLiteral("Tamsu → 스튜디오 🎨"));
        // Round-trip equality requires a leading byte-order mark to be kept as an ordinary
        // character.
        QTest::newRow("string starting with a byte-order mark") << EncodableValue(QStringLiteral("\uFEFFab"));
        // These lengths straddle the size-prefix limits: up to 253 fits in one byte, 254 to 65535
        // takes the two-byte form, and 65536 or more takes the four-byte form.
        QTest::newRow("string of 253 bytes") << EncodableValue(QString(253, QLatin1Char('a')));
        QTest::newRow("string of 254 bytes") << EncodableValue(QString(254, QLatin1Char('a')));
        QTest::newRow("string of 65535 bytes") << EncodableValue(QString(65535, QLatin1Char('a')));
        QTest::newRow("string of 65536 bytes") << EncodableValue(QString(65536, QLatin1Char('a')));
        QTest::newRow("empty bytes") << EncodableValue(QByteArray());
        QTest::newRow("binary bytes") << EncodableValue(QByteArray("\x00\xff\x01\xfe", 4));
        QTest::newRow("empty list") << EncodableValue(EncodableList{});
        QTest::newRow("mixed list") << EncodableValue(
            EncodableList{EncodableValue(), true, int32_t(3), int64_t(4), 1.5, "five", QByteArray("six"),
                          EncodableList{int32_t(7)}});
        // Doubles are aligned by their position in the whole message, so the odd-length items
        // placed before them change the padding each one needs.
        QTest::newRow("double after odd bytes")
            << EncodableValue(EncodableList{"abc", 2.25, QByteArray("x"), -7.5});
        // Keys of different types, including a null key, must decode in insertion order.
        QTest::newRow("map keeps key order")
            << EncodableValue(EncodableMap{{"zeta", int32_t(1)},
                                           {int32_t(2), EncodableList{}},
                                           {"alpha", EncodableMap{{"inner", 0.5}}},
                                           {EncodableValue(), "null key"}});
        // 200 layers must still decode, while the malformed rows nest far deeper and must be
        // rejected.
        QTest::newRow("deep but allowed nesting") << nested(200);
    }

    void roundTrip()
    {
        QFETCH(EncodableValue, value);
        QString error;
        const std::optional<EncodableValue> decoded =
            StandardMessageCodec::decode(StandardMessageCodec::encode(value), &error);
        QVERIFY2(decoded.has_value(), qPrintable(error));
        QVERIFY(*decoded == value);
        // Equality alone could hide a change of alternative, so the variant index is compared as
        // well.
        QCOMPARE(decoded->index(), value.index());
    }

    // NaN never compares equal to itself, so it is checked with std::isnan instead of inside
    // roundTrip.
    void notANumberSurvives()
    {
        const std::optional<EncodableValue> decoded =
            StandardMessageCodec::decode(StandardMessageCodec::encode(std::nan("")));
        QVERIFY(decoded && std::holds_alternative<double>(*decoded));
        QVERIFY(std::isnan(std::get<double>(*decoded)));
    }

    // The bytes on the wire are the standard codec's, so both sides agree byte for byte.
    void wireFormat_data()
    {
        QTest::addColumn<EncodableValue>("value");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("null") << EncodableValue() << hex("00");
        QTest::newRow("true, false") << EncodableValue(EncodableList{true, false}) << hex("0c020102");
        QTest::newRow("int32") << EncodableValue(int32_t(-2)) << hex("03feffffff");
        QTest::newRow("int64") << EncodableValue(int64_t(1) << 40) << hex("040000000000010000");
        // The list header takes three bytes, so five zero bytes pad the double to offset 8,
        // followed by its eight bytes low byte first.
        QTest::newRow("double is aligned") << EncodableValue(EncodableList{1.0})
                                           << hex("0c0106"
                                                  "0000000000"
                                                  "000000000000f03f");
        QTest::newRow("string") << EncodableValue("hi") << hex("07026869");
        QTest::newRow("bytes") << EncodableValue(QByteArray("\x01\x02", 2)) << hex("08020102");
        QTest::newRow("map") << EncodableValue(EncodableMap{{"k", int32_t(1)}})
                             << hex("0d0107016b0301000000");
    }

    void wireFormat()
    {
        QFETCH(EncodableValue, value);
        QFETCH(QByteArray, bytes);
        QCOMPARE(StandardMessageCodec::encode(value).toHex(), bytes.toHex());
    }

    void sizePrefixes()
    {
        // 253 fits in the one-byte size; 300 (0x012C) takes the fe marker followed by 2c01 low
        // byte first; 70000 (0x00011170) takes the ff marker followed by 70110100.
        QCOMPARE(StandardMessageCodec::encode(QByteArray(253, 'x')).left(2).toHex(), QByteArray("08fd"));
        QCOMPARE(StandardMessageCodec::encode(QByteArray(300, 'x')).left(4).toHex(), QByteArray("08fe2c01"));
        QCOMPARE(StandardMessageCodec::encode(QByteArray(70000, 'x')).left(6).toHex(),
                 QByteArray("08ff70110100"));
    }

    void malformed_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("unknown type") << hex("05");
        QTest::newRow("typed list type") << hex("0a00");
        QTest::newRow("type 255") << hex("ff");
        QTest::newRow("short int32") << hex("030100");
        QTest::newRow("short int64") << hex("0401020304");
        QTest::newRow("double without padding") << hex("06000000");
        QTest::newRow("short double") << hex("060000000000000000000000");
        QTest::newRow("string past end") << hex("070568");
        // The marker for the two-byte size form is followed by only one byte.
        QTest::newRow("short size prefix") << hex("07fe01");
        // Declared lengths far beyond the few bytes present must fail rather than be trusted.
        QTest::newRow("huge byte length") << hex("08ffffffffff00");
        QTest::newRow("huge list length") << hex("0cffffffff7f00");
        QTest::newRow("huge map length") << hex("0dffffffff7f0000");
        QTest::newRow("list missing element") << hex("0c0200");
        QTest::newRow("map missing value") << hex("0d0100");
        QTest::newRow("invalid utf-8") << hex("0702c328");
        QTest::newRow("utf-8 cut off inside a sequence") << hex("0701c3");
        QTest::newRow("utf-8 cut off after a full character") << hex("0703c3a9e2");
        // A size must be written in its shortest form, so a small length in a wider form is
        // rejected.
        QTest::newRow("size in a longer form than needed") << hex("08fe0100ff");
        QTest::newRow("four-byte size below 65536") << hex("08ff01000000ff");
        // Same layout as the aligned double in wireFormat, except that one padding byte is not
        // zero.
        QTest::newRow("padding that is not zero") << hex("0c0106"
                                                         "0100000000"
                                                         "000000000000f03f");
        QTest::newRow("trailing bytes") << hex("0000");
        // Nesting far past the 200 layers accepted in roundTrip must be rejected like any other
        // malformed input.
        QTest::newRow("nesting far too deep") << QByteArray(100000, '\x0c') + hex("00");
        QByteArray deepMaps;
        for (int i = 0; i < 5000; ++i)
            deepMaps += hex("0d0100");
        QTest::newRow("nested maps far too deep") << deepMaps + hex("00");
    }

    void malformed()
    {
        QFETCH(QByteArray, bytes);
        QString error;
        QVERIFY(!StandardMessageCodec::decode(bytes, &error).has_value());
        // Each rejection must also set a non-empty error text.
        QVERIFY(!error.isEmpty());
    }

    void methodCallRoundTrip()
    {
        // A method call is encoded as its name followed by a single arguments value.
        const MethodCall call{QStringLiteral("installStudioMenu"),
                              EncodableMap{{"flag", true}, {"names", EncodableList{"a", "b"}}}};
        const std::optional<MethodCall> decoded =
            StandardMethodCodec::decodeMethodCall(StandardMethodCodec::encodeMethodCall(call));
        QVERIFY(decoded.has_value());
        QCOMPARE(decoded->method, call.method);
        QVERIFY(decoded->arguments == call.arguments);
    }

    void malformedMethodCall_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        // The arguments value is required even when the call needs no arguments.
        QTest::newRow("name only") << hex("07026869");
        QTest::newRow("name is not a string") << hex("030100000000");
        QTest::newRow("bad arguments") << hex("0702686905");
        QTest::newRow("trailing bytes") << hex("070268690000");
    }

    void malformedMethodCall()
    {
        QFETCH(QByteArray, bytes);
        QString error;
        QVERIFY(!StandardMethodCodec::decodeMethodCall(bytes, &error).has_value());
        QVERIFY(!error.isEmpty());
    }

    void envelopes()
    {
        std::optional<MethodResponse> success =
            StandardMethodCodec::decodeEnvelope(StandardMethodCodec::encodeSuccessEnvelope("done"));
        QVERIFY(success && success->kind == MethodResponse::Kind::success);
        QVERIFY(success->result == EncodableValue("done"));

        std::optional<MethodResponse> error =
            StandardMethodCodec::decodeEnvelope(StandardMethodCodec::encodeErrorEnvelope(
                QStringLiteral("bad"), QStringLiteral("why"), int32_t(4)));
        QVERIFY(error && error->kind == MethodResponse::Kind::error);
        QCOMPARE(error->errorCode, QStringLiteral("bad"));
        QCOMPARE(error->errorMessage, QStringLiteral("why"));
        QVERIFY(error->errorDetails == EncodableValue(int32_t(4)));

        // When only a code is given, the message and details are still written, each as a null
        // value.
        const QByteArray withoutMessage = StandardMethodCodec::encodeErrorEnvelope(QStringLiteral("bad"));
        QCOMPARE(withoutMessage.toHex(), QByteArray("010703626164"
                                                    "00"
                                                    "00"));
        error = StandardMethodCodec::decodeEnvelope(withoutMessage);
        // A null message on the wire decodes to a null QString, not merely an empty one.
        QVERIFY(error && error->errorMessage.isNull());

        std::optional<MethodResponse> missing =
            StandardMethodCodec::decodeEnvelope(StandardMethodCodec::encodeNotImplementedEnvelope());
        QVERIFY(missing && missing->kind == MethodResponse::Kind::notImplemented);

        // encodeResponse picks the envelope from each response's kind.
        const MethodResponse responses[] = {MethodResponse::success(1.5),
                                            MethodResponse::error(QStringLiteral("c"), QStringLiteral("m")),
                                            MethodResponse::notImplemented()};
        for (const MethodResponse &response : responses) {
            const std::optional<MethodResponse> decoded =
                StandardMethodCodec::decodeEnvelope(StandardMethodCodec::encodeResponse(response));
            QVERIFY(decoded && decoded->kind == response.kind);
            QVERIFY(decoded->result == response.result);
            QCOMPARE(decoded->errorCode, response.errorCode);
        }
    }

    void malformedEnvelope_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("unknown envelope") << hex("07");
        // A success needs its value, an error needs code, message and details, and not-implemented
        // takes no payload at all.
        QTest::newRow("success without value") << hex("00");
        QTest::newRow("error code not a string") << hex("01000000");
        QTest::newRow("error message not a string") << hex("0107016301");
        QTest::newRow("error without details") << hex("0107016300");
        QTest::newRow("not implemented with extra bytes") << hex("0200");
        QTest::newRow("success with trailing bytes") << hex("000000");
    }

    void malformedEnvelope()
    {
        QFETCH(QByteArray, bytes);
        QString error;
        QVERIFY(!StandardMethodCodec::decodeEnvelope(bytes, &error).has_value());
        QVERIFY(!error.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestStandardCodec)
#include "tst_standard_codec.moc"
