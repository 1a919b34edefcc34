/*
 * Runs every API call against every bad or failing reply the fake backend can give, and checks
 * that each call ends in its own failure result. calls() lists each call with the path it hits,
 * its fallback text, its kind and a runner that turns the call's own result type into a common
 * Outcome. makeShapes() lists the misbehaviours, each with the expected result for account,
 * mark-read and logout calls. replyShape_data crosses the two lists by index; replyShape signs in,
 * makes the call's path misbehave, waits for the call, picks the expectation by kind and checks
 * it. slowReplies delays every path and sorts calls by whether they give up on their own.
 */
#include "support/api_fixture.h"

#include <QElapsedTimer>
#include <QTest>

#include <functional>

using namespace tamsu;
using namespace tamsu::test;
using Misbehaviour = FakeBackend::Misbehaviour;

namespace {

// What a call's result says, reduced to what every call has.
struct Outcome {
    bool success = false;
    // Empty for every call wrapped by the optional, boolean or notification adapters; only
    // account-shaped results carry text here.
    QString message;
};

// Each value selects one check branch in replyShape; a Shape names one per call kind, and Settings
// and Notifications calls always use Nothing.
enum class Expect {
    Fallback,     // "success" false with the call's fallback text
    ReplyMessage, // "success" false with the reply's message "Boom"
    NetworkError, // "success" false with "Network error: …"
    Nothing,      // the settings calls' "nothing"; the notification list's empty failure
    True,         // the mark-read calls' true
    // Logout still succeeds, with the text "Logged out locally".
    LoggedOutLocally,
    LogoutSuccessful, // a 200 answer without a message
};

// One API call under test: path is the address the backend is told to misbehave on, and kind
// decides which of a Shape's expectations applies.
struct Call {
    const char *name;
    QString path;
    QString fallback;
    enum Kind { Account, Settings, Notifications, MarkRead, Logout } kind;
    // Builds a fresh task on each invocation, so the same Call can be run in replyShape and again
    // in slowReplies.
    std::function<QCoro::Task<Outcome>()> run;
};

QList<Call> calls()
{
    using Kind = Call::Kind;
    // Accepts any result with success and message members and keeps both.
    const auto account = [](auto task) -> QCoro::Task<Outcome> {
        const auto result = co_await std::move(task);
        co_return Outcome{result.success, result.message};
    };
    // For optional results, success means a value came back; there is no message to keep.
    const auto optional = [](auto task) -> QCoro::Task<Outcome> {
        const auto result = co_await std::move(task);
        co_return Outcome{result.has_value(), QString()};
    };
    const auto boolean = [](QCoro::Task<bool> task) -> QCoro::Task<Outcome> {
        const bool result = co_await std::move(task);
        co_return Outcome{result, QString()};
    };
    // Captured by copy into each runner through [=], so the runners outlive this function safely.
    const QString mobile = QStringLiteral("9876543210");
    // replyShape_data stores indexes into this list and replyShape rebuilds it with calls(), so
    // the order must stay the same between calls.
    return {
        {"sendOtp", "/auth/send-otp", "Failed to send OTP", Kind::Account,
         [=] { return account(ApiService::sendOtp(mobile)); }},
        {"loginWithOtp", "/auth/login-with-otp", "Verification failed", Kind::Account,
         [=] { return account(ApiService::loginWithOtp(mobile, QStringLiteral("123456"))); }},
        {"login", "/auth/login", "Login failed", Kind::Account,
         [=] { return account(ApiService::login(QStringLiteral("asha"), QStringLiteral("pa55word"))); }},
        {"checkSession", "/auth/check-session", "Session check failed", Kind::Account,
         [=] { return account(ApiService::checkSession()); }},
        {"getHomeScreenData", "/homescreen", "Failed to fetch homescreen data", Kind::Account,
         [=] { return account(ApiService::getHomeScreenData()); }},
        {"getProfile", "/auth/profile", "Failed to load profile", Kind::Account,
         [=] { return account(ApiService::getProfile()); }},
        {"updateProfile", "/auth/profile", "Failed to update profile", Kind::Account,
         [=] { return account(ApiService::updateProfile(QStringLiteral("Asha"))); }},
        {"deleteAccount", "/auth/delete-account", "Failed to delete account", Kind::Account,
         [=] { return account(ApiService::deleteAccount(QStringLiteral("DELETE"))); }},
        {"logout", "/auth/logout", QString(), Kind::Logout, [=] { return account(ApiService::logout()); }},
        {"getWebViewUrl", "/settings/webview-url", QString(), Kind::Settings,
         [=] { return optional(ApiService::getWebViewUrl()); }},
        {"getGoogleLoginUrl", "/settings/google-login-url", QString(), Kind::Settings,
         [=] { return optional(ApiService::getGoogleLoginUrl()); }},
        {"getWebviewStyleRules", "/settings/webview-style-rules", QString(), Kind::Settings,
         [=] { return optional(ApiService::getWebviewStyleRules()); }},
        {"getNotifications", "/notifications", QString(), Kind::Notifications,
         [=]() -> QCoro::Task<Outcome> {
             const NotificationsResult result = co_await ApiService::getNotifications();
             // A failure is exactly the empty failure map.
             const bool empty = result.items == Json::array() && result.unreadCount == Json(0);
             // Counts as success anything that is not the empty failure; a failed reply that still
             // carried the seeded notification or a non-zero count would therefore fail the
             // Nothing check.
             co_return Outcome{result.success || !empty, QString()};
         }},
        {"markNotificationRead", "/notifications/1/read", QString(), Kind::MarkRead,
         [=] { return boolean(ApiService::markNotificationRead(1)); }},
        {"markAllNotificationsRead", "/notifications/read-all", QString(), Kind::MarkRead,
         [=] { return boolean(ApiService::markAllNotificationsRead()); }},
    };
}

// One misbehaviour and what it should become; settings and notification calls need no field
// because they always expect Nothing.
struct Shape {
    const char *name;
    Misbehaviour misbehaviour;
    // What each kind of call makes of it.
    Expect account;
    // In this table the mark-read calls give true for every 200 reply, whatever the body, except
    // the oversized one; they give nothing for 500, 201, the oversized body and the dropped
    // connection.
    Expect markRead;
    // Logout falls back to "Logged out locally" except where the reply is a 200 with a truthy
    // success: "Boom" for the text success, "Logout successful" for the numeric one that has no
    // message.
    Expect logout;
};

QList<Shape> makeShapes()
{
    // 1024 bytes over the client's reply limit, so only the size check can reject it.
    const QByteArray huge(BackendHttp::kMaxReplyBytes + 1024, 'x');
    // 100000 opening brackets followed by 100000 closing ones: balanced and well-formed, but
    // nested deeper than the client accepts.
    QByteArray deep(100000, '[');
    deep.append(QByteArray(100000, ']'));
    return {
        {"500 without message", Misbehaviour::withJson({{"success", false}}, 500), Expect::Fallback,
         Expect::Nothing, Expect::LoggedOutLocally},
        {"500 with message", Misbehaviour::withJson({{"success", false}, {"message", "Boom"}}, 500),
         Expect::ReplyMessage, Expect::Nothing, Expect::LoggedOutLocally},
        {"201 with success", Misbehaviour::withJson({{"success", true}, {"message", "Boom"}}, 201),
         Expect::ReplyMessage, Expect::Nothing, Expect::LoggedOutLocally},
        {"success as text", Misbehaviour::withJson({{"success", "true"}, {"message", "Boom"}}),
         Expect::ReplyMessage, Expect::True, Expect::ReplyMessage},
        {"success as number", Misbehaviour::withJson({{"success", 1}}), Expect::Fallback, Expect::True,
         Expect::LogoutSuccessful},
        {"HTML with 200", Misbehaviour::withBody("<html><body>Bad gateway</body></html>"),
         Expect::NetworkError, Expect::True, Expect::LoggedOutLocally},
        {"HTML with 500", Misbehaviour::withBody("<html>oops</html>", 500), Expect::NetworkError,
         Expect::Nothing, Expect::LoggedOutLocally},
        {"empty body", Misbehaviour::withBody(QByteArray()), Expect::NetworkError, Expect::True,
         Expect::LoggedOutLocally},
        {"JSON list", Misbehaviour::withJson({1, 2, 3}), Expect::NetworkError, Expect::True,
         Expect::LoggedOutLocally},
        {"JSON text", Misbehaviour::withJson("success"), Expect::NetworkError, Expect::True,
         Expect::LoggedOutLocally},
        {"invalid UTF-8", Misbehaviour::withBody("{\"success\":true,\"message\":\"\xff\xfe\"}"),
         Expect::NetworkError, Expect::True, Expect::LoggedOutLocally},
        {"nested too deeply", Misbehaviour::withBody(deep), Expect::NetworkError, Expect::True,
         Expect::LoggedOutLocally},
        {"number out of range", Misbehaviour::withBody("{\"success\":true,\"message\":\"Boom\",\"n\":1e400}"),
         Expect::NetworkError, Expect::True, Expect::LoggedOutLocally},
        {"huge body", Misbehaviour::withBody(huge), Expect::NetworkError, Expect::Nothing,
         Expect::LoggedOutLocally},
        {"dropped connection", Misbehaviour::dropped(), Expect::NetworkError, Expect::Nothing,
         Expect::LoggedOutLocally},
    };
}

const QList<Shape> &shapes()
{
    // Function-local static, built on first use, so the large huge and deep buffers are made once
    // rather than for every one of the data rows.
    static const QList<Shape> s_shapes = makeShapes();
    return s_shapes;
}

} // namespace

// Every reply shape the fake backend can produce ends in the call's failure result: never a
// crash, an exception or a hang.
class TestApiReplyShapes : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // One row per call and shape, 15 × 15 = 225 rows, each named for example "sendOtp, 500 without
    // message"; only the two indexes are stored.
    void replyShape_data()
    {
        QTest::addColumn<int>("callIndex");
        QTest::addColumn<int>("shapeIndex");
        const QList<Call> allCalls = calls();
        const QList<Shape> allShapes = shapes();
        for (int c = 0; c < allCalls.size(); ++c) {
            for (int s = 0; s < allShapes.size(); ++s)
                QTest::addRow("%s, %s", allCalls[c].name, allShapes[s].name) << c << s;
        }
    }

    void replyShape()
    {
        QFETCH(int, callIndex);
        QFETCH(int, shapeIndex);
        // Copies by index from freshly built lists, which relies on calls() and shapes() keeping
        // their order.
        const Call call = calls().at(callIndex);
        const Shape shape = shapes().at(shapeIndex);

        // Short time-outs keep the dropped-connection and slow cases quick.
        ApiFixture fixture(ApiFixture::kShortTimeouts);
        fixture.signIn();
        // Gives the notification and mark-read paths an item behind them before the path is made
        // to misbehave.
        fixture.backend.addNotification({.title = QStringLiteral("One")});
        fixture.backend.misbehave(call.path, shape.misbehaviour);
        const Outcome outcome = QCoro::waitFor(call.run());

        // The account expectation is the default; the switch below replaces it for the other
        // kinds.
        Expect expect = shape.account;
        switch (call.kind) {
        case Call::Settings:
        case Call::Notifications:
            expect = Expect::Nothing;
            break;
        case Call::MarkRead:
            expect = shape.markRead;
            break;
        case Call::Logout:
            expect = shape.logout;
            break;
        case Call::Account:
            break;
        }
        switch (expect) {
        case Expect::Fallback:
            QVERIFY(!outcome.success);
            QCOMPARE(outcome.message, call.fallback);
            break;
        case Expect::ReplyMessage:
            // Logout counts as success while carrying the reply's text; every other call fails
            // with it. For example, "success as text" gives sendOtp false/"Boom" and logout
            // true/"Boom".
            QCOMPARE(outcome.success, call.kind == Call::Logout);
            QCOMPARE(outcome.message, QStringLiteral("Boom"));
            break;
        case Expect::NetworkError:
            QVERIFY(!outcome.success);
            QVERIFY2(outcome.message.startsWith(QLatin1String("Network error: ")),
                     qPrintable(outcome.message));
            // Longer than the 15-character prefix "Network error: ", so some description must
            // follow it.
            QVERIFY(outcome.message.size() > 15);
            // The description is the client's own, not a library's internals.
            QVERIFY2(!outcome.message.contains(QLatin1String("json.exception")), qPrintable(outcome.message));
            break;
        case Expect::Nothing:
            QVERIFY(!outcome.success);
            break;
        case Expect::True:
            QVERIFY(outcome.success);
            break;
        case Expect::LoggedOutLocally:
            QVERIFY(outcome.success);
            QCOMPARE(outcome.message, QStringLiteral("Logged out locally"));
            break;
        case Expect::LogoutSuccessful:
            QVERIFY(outcome.success);
            QCOMPARE(outcome.message, QStringLiteral("Logout successful"));
            break;
        }
    }

    // Calls with a time-out of their own give up in time; the others wait for the late reply.
    void slowReplies()
    {
        ApiFixture fixture(ApiFixture::kShortTimeouts);
        fixture.signIn();
        for (const Call &call : calls())
            fixture.backend.misbehave(call.path, Misbehaviour::delayedBy(std::chrono::milliseconds(650)));
        for (const Call &call : calls()) {
            // Signs in again before each call, because an earlier call in the loop such as logout
            // or deleteAccount may have ended the session.
            fixture.signIn();
            QElapsedTimer clock;
            clock.start();
            const Outcome outcome = QCoro::waitFor(call.run());
            // Only the notification list, both mark-read calls and the style-rules call have
            // time-outs of their own.
            const bool ownTimeout = call.kind == Call::Notifications || call.kind == Call::MarkRead ||
                                    call.path == QLatin1String("/settings/webview-style-rules");
            if (ownTimeout) {
                QVERIFY2(!outcome.success, call.name);
                QVERIFY2(clock.elapsed() < 560, call.name);
            } else {
                // Reaching 600 ms shows the call waited for the delayed reply despite the
                // fixture's short time-outs.
                QVERIFY2(clock.elapsed() >= 600, call.name);
            }
        }
    }
};

// Runs under a core application without widgets, which is enough for these API calls.
QTEST_GUILESS_MAIN(TestApiReplyShapes)
#include "tst_api_reply_shapes.moc"
