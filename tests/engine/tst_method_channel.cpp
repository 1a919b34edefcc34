/*
 * Tests MethodChannel end to end over a MessageBus, whose hostSide and appSide messengers each
 * deliver to the other side only. Each test builds a fresh bus, attaches channels by name to one
 * or both sides, registers handlers and invokes methods. It then waits with the QTRY macros,
 * because calls and replies are delivered on later event-loop turns rather than inside the
 * invoking call. Results are captured into shared optionals that fill in once an answer arrives,
 * so a test can check both "not yet" and "arrived". Failures are told apart by the codes
 * channel-error, malformed-call and handler-error rather than by message text.
 */
#include "engine/message_bus.h"
#include "engine/method_channel.h"
#include "engine/standard_codec.h"

#include "support/task_capture.h"

#include <QTest>

#include <stdexcept>

using namespace tamsu::engine;
using tamsu::test::captureResult;

namespace {

// Both ends must use the same name to reach each other; channelsAreSeparateAndHandlersReplaceable
// shows that other names on the same messenger do not interfere.
const QString channelName = QStringLiteral("tamsu/native");

// Sends raw bytes from `sender` and keeps the raw answer.
std::shared_ptr<std::optional<QByteArray>> sendRaw(BinaryMessenger *sender, const QByteArray &bytes)
{
    // Held by shared pointer so the reply callback can still write into it after sendRaw returns;
    // it stays empty if no reply ever arrives, which busGoneWhileMessagesQueuedIsHarmless relies
    // on.
    auto answer = std::make_shared<std::optional<QByteArray>>();
    sender->send(channelName, bytes, [answer](const QByteArray &reply) { *answer = reply; });
    return answer;
}

} // namespace

class TestMethodChannel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The host handler echoes the method name and arguments back as a two-element list, so one
    // result proves that both crossed the bus.
    void callReachesOtherSideOnALaterTurn()
    {
        MessageBus bus;
        MethodChannel host(channelName, bus.hostSide());
        MethodChannel app(channelName, bus.appSide());
        QList<MethodCall> seen;
        host.setMethodCallHandler([&](const MethodCall &call, const MethodChannel::Reply &reply) {
            seen << call;
            reply(MethodResponse::success(EncodableList{call.method, call.arguments}));
        });

        auto result = captureResult(app.invokeMethod(QStringLiteral("echo"), int32_t(42)));
        // Checked straight after invokeMethod: no handler run and no result yet shows that
        // delivery is deferred to a later event-loop turn.
        QVERIFY(seen.isEmpty());
        QVERIFY(!result->has_value());
        // QTRY_VERIFY keeps spinning the event loop until the condition holds or the timeout
        // expires.
        QTRY_VERIFY(result->has_value());
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen.first().method, QStringLiteral("echo"));
        QVERIFY((**result).kind == MethodResponse::Kind::success);
        QVERIFY((**result).result == EncodableValue(EncodableList{"echo", int32_t(42)}));
    }

    // The bus delivers a call only to the opposite side, where nothing listens here, so the app's
    // own handler stays idle and the call ends as channel-error.
    void handlerOnTheSameSideIsNotCalled()
    {
        MessageBus bus;
        MethodChannel app(channelName, bus.appSide());
        bool called = false;
        app.setMethodCallHandler([&](const MethodCall &, const MethodChannel::Reply &reply) {
            called = true;
            reply(MethodResponse::success());
        });
        auto result = captureResult(app.invokeMethod(QStringLiteral("loop")));
        QTRY_VERIFY(result->has_value());
        QVERIFY(!called);
        QCOMPARE((**result).errorCode, QStringLiteral("channel-error"));
    }

    void answersTravelBack_data()
    {
        // The kind is stored as an int and cast back when compared with the received response.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("code");
        QTest::newRow("error") << int(MethodResponse::Kind::error) << QStringLiteral("bad-thing");
        QTest::newRow("not implemented") << int(MethodResponse::Kind::notImplemented) << QString();
    }

    void answersTravelBack()
    {
        QFETCH(int, kind);
        QFETCH(QString, code);
        MessageBus bus;
        MethodChannel host(channelName, bus.hostSide());
        MethodChannel app(channelName, bus.appSide());
        host.setMethodCallHandler([&](const MethodCall &, const MethodChannel::Reply &reply) {
            reply(kind == int(MethodResponse::Kind::error)
                      ? MethodResponse::error(code, QStringLiteral("because"), "details")
                      : MethodResponse::notImplemented());
        });
        // Both directions are invoked at once, but only the host has a handler, so the two results
        // differ.
        auto result = captureResult(host.invokeMethod(QStringLiteral("x")));
        auto fromApp = captureResult(app.invokeMethod(QStringLiteral("x")));
        QTRY_VERIFY(result->has_value() && fromApp->has_value());
        QCOMPARE(int((**fromApp).kind), kind);
        QCOMPARE((**fromApp).errorCode, code);
        if (kind == int(MethodResponse::Kind::error)) {
            QCOMPARE((**fromApp).errorMessage, QStringLiteral("because"));
            // The details value must arrive unchanged alongside the code and message.
            QVERIFY((**fromApp).errorDetails == EncodableValue("details"));
        }
        // The host's own call found no handler on the application side.
        QCOMPARE((**result).errorCode, QStringLiteral("channel-error"));
    }

    void noHandlerOrRemovedHandlerIsAChannelError()
    {
        MessageBus bus;
        MethodChannel host(channelName, bus.hostSide());
        MethodChannel app(channelName, bus.appSide());
        // No handler has ever been set on the host side yet.
        auto beforeAny = captureResult(app.invokeMethod(QStringLiteral("a")));
        QTRY_VERIFY(beforeAny->has_value());
        QCOMPARE((**beforeAny).kind, MethodResponse::Kind::error);
        QCOMPARE((**beforeAny).errorCode, QStringLiteral("channel-error"));

        host.setMethodCallHandler([](const MethodCall &, const MethodChannel::Reply &reply) { reply({}); });
        // An empty handler unregisters the previous one, which leads back to the same
        // channel-error as never having one.
        host.setMethodCallHandler({});
        auto afterRemoval = captureResult(app.invokeMethod(QStringLiteral("a")));
        QTRY_VERIFY(afterRemoval->has_value());
        QCOMPARE((**afterRemoval).errorCode, QStringLiteral("channel-error"));

        // A channel with a null messenger cannot send anything at all.
        MethodChannel detached(channelName, nullptr);
        auto withoutEngine = captureResult(detached.invokeMethod(QStringLiteral("a")));
        // Plain QVERIFY rather than QTRY: with no messenger the error result is already there when
        // invokeMethod returns.
        QVERIFY(withoutEngine->has_value());
        QCOMPARE((**withoutEngine).errorCode, QStringLiteral("channel-error"));
    }

    void malformedCallGetsAnErrorReply_data()
    {
        // Each row is a byte sequence that is not a valid encoded method call: empty, junk, a call
        // whose name is not a string, and one whose arguments are cut short.
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("garbage") << QByteArray("\xff\xfe\xfd", 3);
        QTest::newRow("name not a string") << QByteArray::fromHex("0300000000"
                                                                  "00");
        QTest::newRow("truncated arguments") << QByteArray::fromHex("070161"
                                                                    "0705");
    }

    void malformedCallGetsAnErrorReply()
    {
        QFETCH(QByteArray, bytes);
        MessageBus bus;
        MethodChannel host(channelName, bus.hostSide());
        bool called = false;
        host.setMethodCallHandler([&](const MethodCall &, const MethodChannel::Reply &reply) {
            called = true;
            reply({});
        });
        // Sent through the raw messenger so the invalid bytes reach the host channel exactly as
        // given.
        auto answer = sendRaw(bus.appSide(), bytes);
        QTRY_VERIFY(answer->has_value());
        QVERIFY(!called);
        // Even for undecodable input the reply itself must be a well-formed error envelope.
        const std::optional<MethodResponse> response = StandardMethodCodec::decodeEnvelope(**answer);
        QVERIFY(response.has_value());
        QCOMPARE(response->kind, MethodResponse::Kind::error);
        QCOMPARE(response->errorCode, QStringLiteral("malformed-call"));
    }

    void undecodableReplyIsAChannelError()
    {
        MessageBus bus;
        // A raw handler takes the host side in place of a MethodChannel, so the reply bytes are
        // not a valid response envelope.
        bus.hostSide()->setMessageHandler(channelName,
                                          [](const QByteArray &, const BinaryMessenger::BinaryReply &reply) {
                                              reply(QByteArray("\x09garbage"));
                                          });
        MethodChannel app(channelName, bus.appSide());
        auto result = captureResult(app.invokeMethod(QStringLiteral("a")));
        QTRY_VERIFY(result->has_value());
        QCOMPARE((**result).errorCode, QStringLiteral("channel-error"));
    }

    void throwingHandlerAnswersWithAnError()
    {
        MessageBus bus;
        MethodChannel host(channelName, bus.hostSide());
        MethodChannel app(channelName, bus.appSide());
        // The channel catches the exception and answers with handler-error, carrying the
        // exception's what() text as the message.
        host.setMethodCallHandler(
            [](const MethodCall &, const MethodChannel::Reply &) { throw std::runtime_error("exploded"); });
        auto result = captureResult(app.invokeMethod(QStringLiteral("a")));
        QTRY_VERIFY(result->has_value());
        QCOMPARE((**result).errorCode, QStringLiteral("handler-error"));
        QCOMPARE((**result).errorMessage, QStringLiteral("exploded"));

        // A raw handler that throws: the sender hears "no answer".
        bus.hostSide()->setMessageHandler(QStringLiteral("raw"), [](const QByteArray &, auto) {
            throw std::runtime_error("raw exploded");
        });
        MethodChannel raw(QStringLiteral("raw"), bus.appSide());
        auto rawResult = captureResult(raw.invokeMethod(QStringLiteral("a")));
        QTRY_VERIFY(rawResult->has_value());
        QCOMPARE((**rawResult).errorCode, QStringLiteral("channel-error"));
    }

    void onlyTheFirstReplyCounts()
    {
        MessageBus bus;
        MethodChannel host(channelName, bus.hostSide());
        // Only the first reply is forwarded; the second call must be ignored.
        host.setMethodCallHandler([](const MethodCall &, const MethodChannel::Reply &reply) {
            reply(MethodResponse::success(int32_t(1)));
            reply(MethodResponse::success(int32_t(2)));
        });
        int replies = 0;
        QByteArray last;
        bus.appSide()->send(channelName, StandardMethodCodec::encodeMethodCall({QStringLiteral("a"), {}}),
                            [&](const QByteArray &reply) {
                                ++replies;
                                last = reply;
                            });
        QTRY_COMPARE(replies, 1);
        // The extra wait gives a second reply time to arrive if it were forwarded, so the count is
        // checked again afterwards.
        QTest::qWait(20);
        QCOMPARE(replies, 1);
        // The forwarded bytes equal the success encoding of the first value.
        QCOMPARE(last, StandardMethodCodec::encodeSuccessEnvelope(int32_t(1)));
    }

    void fireAndForgetReachesTheHandler()
    {
        MessageBus bus;
        MethodChannel host(channelName, bus.hostSide());
        MethodChannel app(channelName, bus.appSide());
        QStringList methods;
        app.setMethodCallHandler([&](const MethodCall &call, const MethodChannel::Reply &reply) {
            methods << call.method;
            reply({});
        });
        // No result exists to wait for, so the test waits on the handler's record, which must also
        // keep the send order.
        host.invokeMethodAndForget(QStringLiteral("menuReload"));
        host.invokeMethodAndForget(QStringLiteral("menuHome"));
        QTRY_COMPARE(methods, (QStringList{QStringLiteral("menuReload"), QStringLiteral("menuHome")}));
    }

    // Two channels with different names share one messenger; each call reaches only its own
    // channel's handler.
    void channelsAreSeparateAndHandlersReplaceable()
    {
        MessageBus bus;
        MethodChannel first(QStringLiteral("one"), bus.hostSide());
        MethodChannel second(QStringLiteral("two"), bus.hostSide());
        first.setMethodCallHandler([](const MethodCall &, const MethodChannel::Reply &reply) {
            reply(MethodResponse::success("first"));
        });
        second.setMethodCallHandler([](const MethodCall &, const MethodChannel::Reply &reply) {
            reply(MethodResponse::success("second"));
        });
        MethodChannel callerTwo(QStringLiteral("two"), bus.appSide());
        auto result = captureResult(callerTwo.invokeMethod(QStringLiteral("a")));
        QTRY_VERIFY(result->has_value());
        QVERIFY((**result).result == EncodableValue("second"));

        // Setting a handler again replaces the previous one for later calls.
        second.setMethodCallHandler([](const MethodCall &, const MethodChannel::Reply &reply) {
            reply(MethodResponse::success("newer"));
        });
        result = captureResult(callerTwo.invokeMethod(QStringLiteral("a")));
        QTRY_VERIFY(result->has_value());
        QVERIFY((**result).result == EncodableValue("newer"));
    }

    void busGoneWhileMessagesQueuedIsHarmless()
    {
        // Heap-allocated so the bus can be destroyed in the middle of the test.
        auto bus = std::make_unique<MessageBus>();
        bool called = false;
        bus->hostSide()->setMessageHandler(channelName, [&](const QByteArray &, auto reply) {
            called = true;
            reply({});
        });
        auto answer =
            sendRaw(bus->appSide(), StandardMethodCodec::encodeMethodCall({QStringLiteral("a"), {}}));
        // Destroyed before the event loop has run, while the call is still queued for delivery.
        bus.reset();
        // Runs the event loop so that any leftover queued delivery would fire now; neither the
        // handler nor the reply callback may run.
        QTest::qWait(20);
        QVERIFY(!called);
        QVERIFY(!answer->has_value());
    }

    // The application messenger is one process-wide setting that starts out null.
    void applicationMessengerIsSettable()
    {
        MessageBus bus;
        QCOMPARE(appMessenger(), nullptr);
        setAppMessenger(bus.appSide());
        QCOMPARE(appMessenger(), bus.appSide());
        // Reset before the bus goes out of scope so the global setting never points at a destroyed
        // messenger.
        setAppMessenger(nullptr);
    }
};

QTEST_GUILESS_MAIN(TestMethodChannel)
#include "tst_method_channel.moc"
