/*
 * Runs each backend call of ApiService, and of a directly built HttpApiClient, against a fake
 * backend reached over real HTTP. It checks the bytes sent, the parsed results, and what lands in
 * the secure store and preferences. init gives each test function a fresh ApiFixture with short
 * timeouts. The backend's misbehave hook then replaces one path's reply with fixed JSON, a body, a
 * status, a delay or a dropped connection. The groups cover sign-in, the session check and home
 * data, the profile, deletion and sign-out, settings, and notifications. Later groups check that
 * dropped requests are not resent, that calls end when their client goes, and that the token stays
 * out of debug output.
 */
#include "support/api_fixture.h"
#include "support/task_capture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tamsu;
using namespace tamsu::test;
using Misbehaviour = FakeBackend::Misbehaviour;
using namespace std::chrono_literals;

namespace {

// Runs one call on the client and answers whether it ended in its failure result.
QCoro::Task<bool> callFails(HttpApiClient &client, int call)
{
    // The case number matches the rows of callsInFlightEndWithTheClient_data, and any number above
    // 2 marks notification 7 read. Cases 0 and 1 also require the network-error prefix on the
    // message. Case 2 checks only the success flag, and the default case only the returned
    // boolean.
    switch (call) {
    case 0: {
        auto sending = client.sendOtp(QStringLiteral("9876543210"));
        const SendOtpResult result = co_await sending;
        co_return !result.success && result.message.startsWith(QLatin1String("Network error: "));
    }
    case 1: {
        auto saving = client.updateProfile(QStringLiteral("Asha"), ProfileUpdate{});
        const UpdateProfileResult result = co_await saving;
        co_return !result.success && result.message.startsWith(QLatin1String("Network error: "));
    }
    case 2: {
        auto fetching = client.getNotifications();
        const NotificationsResult result = co_await fetching;
        co_return !result.success;
    }
    default: {
        auto marking = client.markNotificationRead(7);
        const bool accepted = co_await marking;
        co_return !accepted;
    }
    }
}

} // namespace

// Each backend call against the fake backend over real HTTP: requests, results, stored data.
class TestApiCalls : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each test function gets a new fixture, so misbehaviour, stored tokens and recorded requests
    // from one test do not carry into the next; cleanup destroys it.
    void init() { m_fixture = std::make_unique<ApiFixture>(ApiFixture::kShortTimeouts); }
    void cleanup() { m_fixture.reset(); }

    // ---- sign-in ----

    void sendOtpSendsTheNumberAsJson()
    {
        // waitFor runs the event loop until the coroutine task finishes and returns its result.
        const SendOtpResult result = QCoro::waitFor(ApiService::sendOtp(QStringLiteral("9876543210")));
        QVERIFY(result.success);
        QCOMPARE(result.message, QStringLiteral("OTP sent to your mobile number"));
        QCOMPARE_JSON(result.emailOtpSent, Json(false));
        // The reply carries the mobile code for testing and a null email code, and emailOtpSent is
        // the JSON boolean false.
        QCOMPARE_JSON(result.debugMobileOtp, Json("123456"));
        QCOMPARE_JSON(result.debugEmailOtp, Json(nullptr));
        const auto request = backend().lastRequestTo(QStringLiteral("/auth/send-otp"));
        QVERIFY(request);
        QCOMPARE(request->method, QByteArray("POST"));
        // The body is compact JSON with the mobile as its only key. No Authorization header goes
        // out because nobody is signed in yet.
        QCOMPARE(request->body, QByteArray("{\"mobile\":\"9876543210\"}"));
        QCOMPARE(request->header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(request->header("Accept"), QByteArray("application/json"));
        QVERIFY(request->header("Authorization").isEmpty());
    }

    void sendOtpDefaultsAndRefusals()
    {
        // A reply that has only success true shows the client's defaults: a generic sent message
        // and emailOtpSent false.
        backend().misbehave(QStringLiteral("/auth/send-otp"), Misbehaviour::withJson({{"success", true}}));
        SendOtpResult result = QCoro::waitFor(ApiService::sendOtp(QStringLiteral("9876543210")));
        QVERIFY(result.success);
        QCOMPARE(result.message, QStringLiteral("OTP sent successfully"));
        QCOMPARE_JSON(result.emailOtpSent, Json(false));

        // Normal replies are restored so that the closed-registration refusal comes from the
        // backend itself.
        backend().behaveEverywhere();
        backend().setRegistrationOpen(false);
        result = QCoro::waitFor(ApiService::sendOtp(QStringLiteral("9000000000")));
        QVERIFY(!result.success);
        QVERIFY(result.notRegistered);
        QCOMPARE(result.message, QStringLiteral("This mobile number is not registered."));

        // A three-digit number is refused with per-field errors, which is not the same as a
        // not-registered refusal.
        result = QCoro::waitFor(ApiService::sendOtp(QStringLiteral("123")));
        QVERIFY(!result.success);
        QVERIFY(!result.notRegistered);
        QCOMPARE_JSON(result.errors["mobile"][0], Json("The mobile field must be 10 digits."));

        // not_registered given as the string "true" with status 404 leaves notRegistered false.
        // With no message in the reply, the client's failure text is used.
        backend().misbehave(QStringLiteral("/auth/send-otp"),
                            Misbehaviour::withJson({{"success", false}, {"not_registered", "true"}}, 404));
        result = QCoro::waitFor(ApiService::sendOtp(QStringLiteral("9000000000")));
        QVERIFY(!result.notRegistered); // only the boolean true counts
        QCOMPARE(result.message, QStringLiteral("Failed to send OTP"));
    }

    void loginWithOtpStoresTheTokenAndReadsTheUser()
    {
        const LoginWithOtpResult result =
            QCoro::waitFor(ApiService::loginWithOtp(QStringLiteral("9876543210"), QStringLiteral("123456")));
        QVERIFY(result.success);
        QVERIFY(result.user);
        QCOMPARE(result.user->name(), QStringLiteral("Asha Rao"));
        QCOMPARE(result.user->email(), QStringLiteral("asha@example.in"));
        QCOMPARE(result.mobile, QStringLiteral("9876543210"));
        QVERIFY(result.isVerified);
        QCOMPARE(result.emailVerifiedAt, QStringLiteral("2024-05-01T10:00:00.000000Z"));
        QCOMPARE_JSON(result.data["message"], Json("Login successful"));

        // The token goes to the secure store and not to preferences, and getToken reads the same
        // value back.
        const auto stored = m_fixture->stores.secure.value(QStringLiteral("auth_token"));
        QVERIFY(stored);
        QVERIFY(backend().isTokenValid(*stored));
        QVERIFY(!m_fixture->stores.preferences.contains(QStringLiteral("auth_token")));
        QCOMPARE(QCoro::waitFor(ApiService::getToken()), stored);

        // The OTP login body also carries a null email and the app version and platform, in this
        // exact key order.
        const auto request = backend().lastRequestTo(QStringLiteral("/auth/login-with-otp"));
        QCOMPARE(request->body, QByteArray("{\"mobile\":\"9876543210\",\"otp\":\"123456\",\"email\":null,"
                                           "\"app_version\":\"1.0.10\",\"platform\":\"android\"}"));
    }

    void loginWithOtpUserFields_data()
    {
        // Each row gives the user object the reply carries and the mobile and isVerified the
        // result should have. A numeric mobile comes out as its digits, and a missing or null
        // mobile as an empty string. Only the boolean true counts as verified, so 1 and "true" do
        // not; unrelated fields of the wrong type are ignored.
        QTest::addColumn<Json>("user");
        QTest::addColumn<QString>("mobile");
        QTest::addColumn<bool>("isVerified");

        QTest::newRow("numeric mobile, verified 1")
            << Json{{"id", 1}, {"mobile", 9876543210}, {"is_verified", 1}} << "9876543210" << false;
        QTest::newRow("no mobile") << Json{{"id", 1}, {"is_verified", true}} << "" << true;
        QTest::newRow("null mobile") << Json{{"id", 1}, {"mobile", nullptr}} << "" << false;
        QTest::newRow("verified as text") << Json{{"id", 1}, {"is_verified", "true"}} << "" << false;
        QTest::newRow("first_name not looked at")
            << Json{{"id", 1}, {"first_name", 5}, {"profile_photo_url", false}} << "" << false;
    }

    void loginWithOtpUserFields()
    {
        QFETCH(Json, user);
        // The reply has a user but no token, so sign-in succeeds with nothing stored. None of the
        // rows give a name or email, so both stay empty.
        backend().misbehave(QStringLiteral("/auth/login-with-otp"),
                            Misbehaviour::withJson({{"success", true}, {"data", {{"user", user}}}}));
        const LoginWithOtpResult result =
            QCoro::waitFor(ApiService::loginWithOtp(QStringLiteral("9876543210"), QStringLiteral("123456")));
        QVERIFY2(result.success, qPrintable(result.message));
        QCOMPARE(result.user->name(), QString());
        QCOMPARE(result.user->email(), std::nullopt);
        QTEST(result.mobile, "mobile");
        QTEST(result.isVerified, "isVerified");
        QVERIFY(!m_fixture->stores.secure.contains(QStringLiteral("auth_token")));
    }

    void malformedSignInReplies_data()
    {
        // tokenStored says whether the token is left in the secure store although the sign-in
        // failed. The first four rows have a valid token and a bad or missing user, and they leave
        // it stored. Rows where data is missing, is a list, or has a numeric token leave nothing
        // stored.
        QTest::addColumn<Json>("reply");
        QTest::addColumn<bool>("tokenStored");

        const Json goodUser = {{"id", 1}, {"name", "A"}};
        QTest::newRow("id is a text")
            << Json{{"success", true}, {"data", {{"token", "t-1"}, {"user", {{"id", "1"}, {"name", "A"}}}}}}
            << true;
        QTest::newRow("id with a fraction")
            << Json{{"success", true}, {"data", {{"token", "t-1"}, {"user", {{"id", 1.5}}}}}} << true;
        QTest::newRow("created_at a number")
            << Json{{"success", true}, {"data", {{"token", "t-1"}, {"user", {{"id", 1}, {"created_at", 7}}}}}}
            << true;
        QTest::newRow("no user") << Json{{"success", true}, {"data", {{"token", "t-1"}}}} << true;
        QTest::newRow("no data") << Json{{"success", true}, {"user", goodUser}} << false;
        QTest::newRow("data a list") << Json{{"success", true}, {"data", {1, 2}}} << false;
        QTest::newRow("token a number")
            << Json{{"success", true}, {"data", {{"token", 5}, {"user", goodUser}}}} << false;
    }

    void malformedSignInReplies()
    {
        QFETCH(Json, reply);
        QFETCH(bool, tokenStored);
        // Both sign-in paths get the same reply, so one row checks the OTP login and the password
        // login alike.
        backend().misbehave(QStringLiteral("/auth/login-with-otp"), Misbehaviour::withJson(reply));
        backend().misbehave(QStringLiteral("/auth/login"), Misbehaviour::withJson(reply));

        const LoginWithOtpResult otp =
            QCoro::waitFor(ApiService::loginWithOtp(QStringLiteral("9876543210"), QStringLiteral("123456")));
        QVERIFY(!otp.success);
        QVERIFY(!otp.notRegistered);
        // The HTTP exchange itself succeeded, yet the malformed reply is reported with the
        // network-error prefix, and notRegistered stays false.
        QVERIFY2(otp.message.startsWith(QLatin1String("Network error: ")), qPrintable(otp.message));
        QCOMPARE(m_fixture->stores.secure.contains(QStringLiteral("auth_token")), tokenStored);

        // Clears the token the OTP attempt may have stored, so the password login's storage
        // outcome is checked on its own.
        QCoro::waitFor(ApiService::clearAllData());
        const LoginResult password =
            QCoro::waitFor(ApiService::login(QStringLiteral("asha"), QStringLiteral("pa55word")));
        QVERIFY(!password.success);
        QVERIFY(password.message.startsWith(QLatin1String("Network error: ")));
        QCOMPARE(m_fixture->stores.secure.contains(QStringLiteral("auth_token")), tokenStored);
    }

    void refusedCodeKeepsTheReplyMessage()
    {
        // The backend refuses code 000000, and its own message is passed through unchanged with no
        // token stored.
        const LoginWithOtpResult result =
            QCoro::waitFor(ApiService::loginWithOtp(QStringLiteral("9876543210"), QStringLiteral("000000")));
        QVERIFY(!result.success);
        QCOMPARE(result.message, QStringLiteral("The OTP is invalid or has expired."));
        QVERIFY(!m_fixture->stores.secure.contains(QStringLiteral("auth_token")));

        // not_registered true with 404 sets notRegistered. Without a reply message the fallback is
        // "Verification failed", not the send-OTP text.
        backend().misbehave(QStringLiteral("/auth/login-with-otp"),
                            Misbehaviour::withJson({{"success", false}, {"not_registered", true}}, 404));
        const LoginWithOtpResult unknown =
            QCoro::waitFor(ApiService::loginWithOtp(QStringLiteral("9000000000"), QStringLiteral("123456")));
        QVERIFY(unknown.notRegistered);
        QCOMPARE(unknown.message, QStringLiteral("Verification failed"));
    }

    void loginWithPassword()
    {
        const LoginResult result =
            QCoro::waitFor(ApiService::login(QStringLiteral("asha"), QStringLiteral("pa55word")));
        QVERIFY(result.success);
        QCOMPARE(result.user->name(), QStringLiteral("Asha Rao"));
        QVERIFY(m_fixture->stores.secure.contains(QStringLiteral("auth_token")));
        // The password login sends email_or_username and password, followed by the same version
        // and platform fields as the OTP login.
        QCOMPARE(
            backend().lastRequestTo(QStringLiteral("/auth/login"))->body,
            QByteArray("{\"email_or_username\":\"asha\",\"password\":\"pa55word\",\"app_version\":\"1.0.10\","
                       "\"platform\":\"android\"}"));

        const LoginResult refused =
            QCoro::waitFor(ApiService::login(QStringLiteral("asha"), QStringLiteral("no")));
        QVERIFY(!refused.success);
        QCOMPARE(refused.message, QStringLiteral("Invalid credentials"));
        // A 401 reply without a message falls back to "Login failed".
        backend().misbehave(QStringLiteral("/auth/login"), Misbehaviour::withJson({{"success", false}}, 401));
        QCOMPARE(QCoro::waitFor(ApiService::login(QStringLiteral("a"), QStringLiteral("b"))).message,
                 QStringLiteral("Login failed"));
    }

    // ---- session check and home data ----

    void checkSessionWithoutToken()
    {
        // With no stored token the check fails without any request and is marked as an invalid
        // session.
        const CheckSessionResult result = QCoro::waitFor(ApiService::checkSession());
        QVERIFY(!result.success);
        QVERIFY(result.invalidSession);
        QCOMPARE(result.message, QStringLiteral("No auth token found"));
        QVERIFY(backend().requests().isEmpty());
    }

    void checkSessionReplies_data()
    {
        // Rows show how the reply becomes a result. A boolean success true always wins, even with
        // invalid_session set. A 401, or a boolean invalid_session on a failure, marks the session
        // invalid and uses the reply's message or the expired-session text. Any other failure gets
        // "Session check failed". A non-boolean success counts as failure but keeps the reply's
        // message.
        QTest::addColumn<Misbehaviour>("misbehaviour");
        QTest::addColumn<bool>("success");
        QTest::addColumn<bool>("invalidSession");
        QTest::addColumn<QString>("message");

        const QString expired =
            QStringLiteral("Session expired. You have been logged in from another device.");
        QTest::newRow("valid") << Misbehaviour() << true << false << "Session valid";
        QTest::newRow("valid without message")
            << Misbehaviour::withJson({{"success", true}}) << true << false << "Session valid";
        QTest::newRow("valid even when flagged")
            << Misbehaviour::withJson({{"success", true}, {"invalid_session", true}}) << true << false
            << "Session valid";
        QTest::newRow("401 with message")
            << Misbehaviour::withJson({{"success", false}, {"message", "Logged in elsewhere"}}, 401) << false
            << true << "Logged in elsewhere";
        QTest::newRow("401 without message")
            << Misbehaviour::withJson({{"success", false}}, 401) << false << true << expired;
        QTest::newRow("200 flagged invalid")
            << Misbehaviour::withJson({{"success", false}, {"invalid_session", true}}) << false << true
            << expired;
        QTest::newRow("flag as text is not invalid")
            << Misbehaviour::withJson({{"success", false}, {"invalid_session", "true"}}, 403) << false
            << false << "Session check failed";
        QTest::newRow("500 without message")
            << Misbehaviour::withJson({{"success", false}}, 500) << false << false << "Session check failed";
        QTest::newRow("success as number")
            << Misbehaviour::withJson({{"success", 1}, {"message", "M"}}) << false << false << "M";
    }

    void checkSessionReplies()
    {
        QFETCH(Misbehaviour, misbehaviour);
        // The fixture signs in before the misbehaviour is set, and the request must carry the
        // fixture's token as a Bearer Authorization header.
        m_fixture->signIn();
        backend().misbehave(QStringLiteral("/auth/check-session"), misbehaviour);
        const CheckSessionResult result = QCoro::waitFor(ApiService::checkSession());
        QTEST(result.success, "success");
        QTEST(result.invalidSession, "invalidSession");
        QTEST(result.message, "message");
        QCOMPARE(backend().lastRequestTo(QStringLiteral("/auth/check-session"))->header("Authorization"),
                 "Bearer " + m_fixture->token.toUtf8());
    }

    void checkSessionAfterRevocation()
    {
        m_fixture->signIn();
        // Revoking every token on the backend makes the stored one stale. toString shows the
        // result's field order and formatting.
        backend().revokeAllTokens();
        const CheckSessionResult result = QCoro::waitFor(ApiService::checkSession());
        QVERIFY(result.invalidSession);
        QCOMPARE(result.toString(),
                 QStringLiteral("{success: false, invalidSession: true, message: Session expired. "
                                "You have been logged in from another device.}"));
    }

    void homeScreenData()
    {
        // Before sign-in the home call fails without a request, with the no-token message.
        QCOMPARE(QCoro::waitFor(ApiService::getHomeScreenData()).message,
                 QStringLiteral("No auth token found"));
        m_fixture->signIn();
        const HomeScreenDataResult result = QCoro::waitFor(ApiService::getHomeScreenData());
        QVERIFY(result.success);
        QCOMPARE(result.user->name(), QStringLiteral("Asha Rao"));
        const auto request = backend().lastRequestTo(QStringLiteral("/homescreen"));
        // The home request is a GET whose query carries the app version and platform.
        QCOMPARE(request->query, QStringLiteral("app_version=1.0.10&platform=android"));

        // A success reply without a message field does not parse and is reported with the
        // network-error prefix.
        backend().misbehave(QStringLiteral("/homescreen"),
                            Misbehaviour::withJson({{"success", true}, {"data", {{"user", {{"id", 1}}}}}}));
        const HomeScreenDataResult noMessage = QCoro::waitFor(ApiService::getHomeScreenData());
        QVERIFY(!noMessage.success);
        QVERIFY(noMessage.message.startsWith(QLatin1String("Network error: ")));

        // A 500 without a message falls back to the home-data failure text.
        backend().misbehave(QStringLiteral("/homescreen"), Misbehaviour::withJson({{"success", false}}, 500));
        QCOMPARE(QCoro::waitFor(ApiService::getHomeScreenData()).message,
                 QStringLiteral("Failed to fetch homescreen data"));
    }

    // ---- profile ----

    void getProfileSendsNoContentType()
    {
        // getProfile is a bodiless GET, so it sends Accept and a Bearer header but no
        // Content-Type.
        QCOMPARE(QCoro::waitFor(ApiService::getProfile()).message, QStringLiteral("No auth token found"));
        m_fixture->signIn();
        const ProfileResult result = QCoro::waitFor(ApiService::getProfile());
        QVERIFY(result.success);
        QCOMPARE_JSON(result.data["user"]["first_name"], Json("Asha"));
        const auto request = backend().lastRequestTo(QStringLiteral("/auth/profile"));
        QVERIFY(request->header("Content-Type").isEmpty());
        QCOMPARE(request->header("Accept"), QByteArray("application/json"));
        QVERIFY(request->header("Authorization").startsWith("Bearer "));

        backend().misbehave(QStringLiteral("/auth/profile"),
                            Misbehaviour::withJson({{"success", false}}, 500));
        QCOMPARE(QCoro::waitFor(ApiService::getProfile()).message, QStringLiteral("Failed to load profile"));
    }

    void updateProfileSendsFormParts()
    {
        m_fixture->signIn();
        // Given only a first name, the form still sends last_name after first_name and sends no
        // photo parts.
        const UpdateProfileResult result = QCoro::waitFor(ApiService::updateProfile(QStringLiteral("Meera")));
        QVERIFY(result.success);
        QCOMPARE(result.message, QStringLiteral("Profile updated successfully"));
        QCOMPARE_JSON(result.data["user"]["name"], Json("Meera"));
        const auto request = backend().lastRequestTo(QStringLiteral("/auth/profile"));
        QCOMPARE(request->method, QByteArray("POST"));
        QVERIFY(request->header("Content-Type").startsWith("multipart/form-data; boundary="));
        const QByteArray body = request->body;
        const qsizetype first = body.indexOf("name=\"first_name\"");
        const qsizetype last = body.indexOf("name=\"last_name\"");
        QVERIFY(first >= 0 && last > first);
        QVERIFY(body.indexOf("remove_photo") < 0);
        QVERIFY(body.indexOf("profile_photo") < 0);
        // An empty part value lies between the blank line that ends the part headers and the
        // part's closing CRLF, which gives three CRLFs in a row.
        QVERIFY(body.mid(last).contains("\r\n\r\n\r\n")); // the last name is sent, empty
    }

    void updateProfilePhotoContentType_data()
    {
        // The content type follows the file extension, ignoring case. A name without a dot falls
        // back to image/jpeg, and a quote in the name does not change the type.
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("contentType");
        QTest::newRow("upper-case PNG") << "me.PNG" << QByteArray("image/png");
        QTest::newRow("webp") << "me.webp" << QByteArray("image/webp");
        QTest::newRow("jpeg") << "me.jpeg" << QByteArray("image/jpeg");
        QTest::newRow("no dot") << "photo" << QByteArray("image/jpeg");
        QTest::newRow("quote in name") << "my\"pic.png" << QByteArray("image/png");
    }

    void updateProfilePhotoContentType()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, contentType);
        m_fixture->signIn();
        QTemporaryDir dir;
        const QString path = dir.filePath(fileName);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // These are ten bytes, which is what the Content-Length: 10 check below expects for the
        // photo part.
        file.write("\x89PNG-bytes");
        file.close();

        // removePhoto and a new photo are sent together, and the backend ends up holding the
        // uploaded bytes.
        const UpdateProfileResult result = QCoro::waitFor(ApiService::updateProfile(
            QStringLiteral("Asha"),
            {.lastName = QStringLiteral("Rao"), .photoFile = path, .removePhoto = true}));
        QVERIFY2(result.success, qPrintable(result.message));
        const FakeBackend::User *user = backend().user(m_fixture->userId);
        QCOMPARE(user->photo, QByteArray("\x89PNG-bytes"));
        QCOMPARE(user->photoType, contentType);
        QCOMPARE(user->lastName, QStringLiteral("Rao"));
        const QByteArray body = backend().lastRequestTo(QStringLiteral("/auth/profile"))->body;
        // The part order is last_name, then remove_photo with value 1, then profile_photo.
        QVERIFY(body.indexOf("name=\"remove_photo\"\r\n\r\n1\r\n") > body.indexOf("name=\"last_name\""));
        QVERIFY(body.indexOf("name=\"profile_photo\"") > body.indexOf("name=\"remove_photo\""));
        QVERIFY(body.contains("Content-Length: 10"));
    }

    void updateProfileFailures()
    {
        m_fixture->signIn();
        UpdateProfileResult result = QCoro::waitFor(ApiService::updateProfile(
            QStringLiteral("A"), {.photoFile = QStringLiteral("/nonexistent/me.png")}));
        QVERIFY(!result.success);
        QVERIFY(result.message.startsWith(QLatin1String("Network error: ")));
        QVERIFY(backend().requestsTo(QStringLiteral("/auth/profile")).isEmpty());

        // A first name of spaces is refused with a required-field message, and the field errors
        // come back in errors as well.
        result = QCoro::waitFor(ApiService::updateProfile(QStringLiteral("  ")));
        QVERIFY(!result.success);
        QCOMPARE(result.message, QStringLiteral("The first name field is required."));
        QCOMPARE_JSON(result.errors["first_name"][0], Json("The first name field is required."));

        // A 422 without a message falls back to the generic update failure text.
        backend().misbehave(QStringLiteral("/auth/profile"),
                            Misbehaviour::withJson({{"success", false}}, 422));
        QCOMPARE(QCoro::waitFor(ApiService::updateProfile(QStringLiteral("A"))).message,
                 QStringLiteral("Failed to update profile"));
    }

    // ---- account deletion and sign-out ----

    void deleteAccount()
    {
        // Without a token, deletion is refused locally with a message that asks the user to log in
        // again.
        QCOMPARE(QCoro::waitFor(ApiService::deleteAccount(QStringLiteral("DELETE"))).message,
                 QStringLiteral("No auth token found. Please login again."));
        m_fixture->signIn();
        // Writes user_data to preferences so the test can see whether deletion clears it.
        QCoro::waitFor(ApiService::setUserData({{"name", "Asha"}, {"email", nullptr}}));

        // A wrong confirmation word is refused and leaves both the token and the stored user data
        // in place.
        DeleteAccountResult result = QCoro::waitFor(ApiService::deleteAccount(QStringLiteral("NOPE")));
        QVERIFY(!result.success);
        QCOMPARE(result.message, QStringLiteral("Please type DELETE to confirm"));
        QVERIFY(m_fixture->stores.secure.contains(QStringLiteral("auth_token")));
        QVERIFY(m_fixture->stores.preferences.contains(QStringLiteral("user_data")));

        // With DELETE, an HTTP DELETE goes out with the confirmation in a JSON body. Afterwards
        // the token and the stored user data are both gone.
        result = QCoro::waitFor(ApiService::deleteAccount(QStringLiteral("DELETE")));
        QVERIFY(result.success);
        QCOMPARE(result.message, QStringLiteral("Account deleted successfully"));
        QCOMPARE(backend().lastRequestTo(QStringLiteral("/auth/delete-account"))->method,
                 QByteArray("DELETE"));
        QCOMPARE(backend().lastRequestTo(QStringLiteral("/auth/delete-account"))->body,
                 QByteArray("{\"confirmation\":\"DELETE\"}"));
        QVERIFY(!m_fixture->stores.secure.contains(QStringLiteral("auth_token")));
        QVERIFY(!m_fixture->stores.preferences.contains(QStringLiteral("user_data")));
        QCOMPARE(QCoro::waitFor(ApiService::getToken()), std::nullopt);
    }

    void logoutAlwaysEndsSignedOut_data()
    {
        // Every row must end with success true and no token. Only an accepted reply gives the
        // server's message or its default; no token, a refusal, a dropped connection or a non-JSON
        // 200 all give "Logged out locally".
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<Misbehaviour>("misbehaviour");
        QTest::addColumn<QString>("message");
        QTest::newRow("no token") << false << Misbehaviour() << "Logged out locally";
        QTest::newRow("accepted") << true << Misbehaviour() << "Logged out successfully";
        QTest::newRow("accepted without message")
            << true << Misbehaviour::withJson(Json::object()) << "Logout successful";
        QTest::newRow("refused") << true << Misbehaviour::withJson({{"message", "No"}}, 500)
                                 << "Logged out locally";
        QTest::newRow("network down") << true << Misbehaviour::dropped() << "Logged out locally";
        QTest::newRow("200 not JSON") << true << Misbehaviour::withBody("<html>") << "Logged out locally";
    }

    void logoutAlwaysEndsSignedOut()
    {
        QFETCH(bool, signedIn);
        QFETCH(Misbehaviour, misbehaviour);
        if (signedIn)
            m_fixture->signIn();
        // user_data is seeded for each row, so its removal shows that local data is cleared even
        // when the server call fails or is skipped.
        m_fixture->stores.preferences.setString(QStringLiteral("user_data"), QStringLiteral("{}"));
        backend().misbehave(QStringLiteral("/auth/logout"), misbehaviour);
        const LogoutResult result = QCoro::waitFor(ApiService::logout());
        QVERIFY(result.success);
        QTEST(result.message, "message");
        QCOMPARE(QCoro::waitFor(ApiService::getToken()), std::nullopt);
        QVERIFY(!m_fixture->stores.preferences.contains(QStringLiteral("user_data")));
        // Without a token no logout request is sent at all; otherwise exactly one is sent.
        QCOMPARE(backend().requestsTo(QStringLiteral("/auth/logout")).size(), signedIn ? 1 : 0);
    }

    // ---- settings ----

    void webViewUrl()
    {
        // Captured debug output is compared line by line below.
        DebugCapture debug;
        // Without a token the URL setting is not fetched, and the result is empty.
        QCOMPARE(QCoro::waitFor(ApiService::getWebViewUrl()), std::nullopt);
        QVERIFY(backend().requests().isEmpty());

        m_fixture->signIn();
        backend().setWebViewUrl(QStringLiteral("https://gemini.google.com/app?hl=en"));
        const auto setting = QCoro::waitFor(ApiService::getWebViewUrl());
        QVERIFY(setting);
        QCOMPARE(setting->url, QStringLiteral("https://gemini.google.com/app?hl=en"));
        QCOMPARE(debug.lines(), QStringList{QStringLiteral("WebView URL: https://gemini.google.com/app?hl=en "
                                                           "(source: database)")});
        QCOMPARE(backend().lastRequestTo(QStringLiteral("/settings/webview-url"))->query,
                 QStringLiteral("app_version=1.0.10&platform=android"));

        // A null url and one flag false give an empty url, the other flag defaulted to true, and a
        // log line that shows null for both url and source.
        backend().misbehave(
            QStringLiteral("/settings/webview-url"),
            Misbehaviour::withJson({{"success", true}, {"url", nullptr}, {"show_home_btn_google", false}}));
        debug.clear();
        const auto defaults = QCoro::waitFor(ApiService::getWebViewUrl());
        QVERIFY(defaults);
        QCOMPARE(defaults->url, std::nullopt);
        QCOMPARE_JSON(defaults->showHomeBtnWebview, Json(true));
        QCOMPARE_JSON(defaults->showHomeBtnGoogle, Json(false));
        QCOMPARE(debug.lines(), QStringList{QStringLiteral("WebView URL: null (source: null)")});

        // A url of the wrong type makes the whole result empty. An error line then follows one
        // earlier line in the log.
        backend().misbehave(QStringLiteral("/settings/webview-url"),
                            Misbehaviour::withJson({{"success", true}, {"url", 5}}));
        debug.clear();
        QCOMPARE(QCoro::waitFor(ApiService::getWebViewUrl()), std::nullopt);
        QCOMPARE(debug.lines().size(), 2);
        QVERIFY(debug.lines().at(1).startsWith(QLatin1String("Error fetching WebView URL: ")));
    }

    void googleLoginUrlGoesOutWithoutToken()
    {
        DebugCapture debug;
        // Fetched even without a token and with no Authorization header. The raw status and body
        // are logged before the URL line.
        const auto setting = QCoro::waitFor(ApiService::getGoogleLoginUrl());
        QVERIFY(setting);
        QCOMPARE(setting->url, QStringLiteral("https://accounts.google.com/ServiceLogin"));
        const auto request = backend().lastRequestTo(QStringLiteral("/settings/google-login-url"));
        QVERIFY(request->header("Authorization").isEmpty());
        QCOMPARE(debug.lines().size(), 2);
        QVERIFY(debug.lines().at(0).startsWith(
            QLatin1String("GoogleLoginUrl - status: 200, body: {\"success\":true")));
        QCOMPARE(
            debug.lines().at(1),
            QStringLiteral("Google Login URL: https://accounts.google.com/ServiceLogin (source: config)"));

        m_fixture->signIn();
        // Once signed in, the same call adds the Bearer header.
        QVERIFY(QCoro::waitFor(ApiService::getGoogleLoginUrl()));
        QVERIFY(backend()
                    .lastRequestTo(QStringLiteral("/settings/google-login-url"))
                    ->header("Authorization")
                    .startsWith("Bearer "));

        backend().misbehave(QStringLiteral("/settings/google-login-url"),
                            Misbehaviour::withJson({{"success", false}}, 503));
        debug.clear();
        // A 503 gives an empty result, and only the status-and-body line is logged.
        QCOMPARE(QCoro::waitFor(ApiService::getGoogleLoginUrl()), std::nullopt);
        QCOMPARE(debug.lines(),
                 QStringList{QStringLiteral("GoogleLoginUrl - status: 503, body: {\"success\":false}")});
    }

    void styleRules_data()
    {
        // hasValue, selectors and rules give the expected result, and logged says whether one
        // error line is written. A wrongly typed list or item makes the whole result empty and is
        // logged. A missing or null list counts as empty. A refusal returns nothing silently, and
        // a reply slower than the short time-out is logged.
        QTest::addColumn<Misbehaviour>("misbehaviour");
        QTest::addColumn<bool>("hasValue");
        QTest::addColumn<int>("selectors");
        QTest::addColumn<int>("rules");
        QTest::addColumn<bool>("logged");

        QTest::newRow("from state") << Misbehaviour() << true << 2 << 1 << false;
        QTest::newRow("selectors only")
            << Misbehaviour::withJson({{"success", true}, {"hide_selectors", {"a"}}}) << true << 1 << 0
            << false;
        QTest::newRow("nothing listed")
            << Misbehaviour::withJson({{"success", true}, {"style_rules", nullptr}}) << true << 0 << 0
            << false;
        QTest::newRow("numeric selector")
            << Misbehaviour::withJson({{"success", true}, {"hide_selectors", {"a", 3}}}) << false << 0 << 0
            << true;
        QTest::newRow("rule not an object")
            << Misbehaviour::withJson({{"success", true}, {"style_rules", {"x"}}}) << false << 0 << 0 << true;
        QTest::newRow("selectors not a list")
            << Misbehaviour::withJson({{"success", true}, {"hide_selectors", "a"}}) << false << 0 << 0
            << true;
        QTest::newRow("refused") << Misbehaviour::withJson({{"success", false}}, 500) << false << 0 << 0
                                 << false;
        QTest::newRow("slower than the time-out")
            << Misbehaviour::delayedBy(std::chrono::milliseconds(1500)) << false << 0 << 0 << true;
    }

    void styleRules()
    {
        QFETCH(Misbehaviour, misbehaviour);
        QFETCH(bool, hasValue);
        DebugCapture debug;
        // Before sign-in no request is sent, and the result is empty.
        QCOMPARE(QCoro::waitFor(ApiService::getWebviewStyleRules()), std::nullopt);
        QVERIFY(backend().requests().isEmpty());
        m_fixture->signIn();
        // This backend state is what the "from state" row reads back: two selectors and one rule.
        backend().setStyleRules({".a", ".b"}, {{{"selector", ".c"}, {"styles", {{"display", "none"}}}}});
        backend().misbehave(QStringLiteral("/settings/webview-style-rules"), misbehaviour);
        const auto rules = QCoro::waitFor(ApiService::getWebviewStyleRules());
        QCOMPARE(rules.has_value(), hasValue);
        if (rules) {
            QTEST(int(rules->hideSelectors.size()), "selectors");
            QTEST(int(rules->styleRules.size()), "rules");
        }
        QFETCH(bool, logged);
        QCOMPARE(debug.lines().size(), logged ? 1 : 0);
        if (logged)
            QVERIFY(
                debug.lines().constFirst().startsWith(QLatin1String("Error fetching WebView style rules: ")));
    }

    void styleRulesKeepEachRuleAsSent()
    {
        m_fixture->signIn();
        const Json rule = {
            {"selector", "header"}, {"styles", {{"z-index", "0"}, {"display", "none"}}}, {"note", 1}};
        // Json::array names the list: braces around one json value are a copy for some compilers.
        backend().setStyleRules(Json::array(), Json::array({rule}));
        // Each rule comes back as the JSON that was sent, so key order and extra keys such as note
        // survive, as the dump comparison shows.
        const auto rules = QCoro::waitFor(ApiService::getWebviewStyleRules());
        QVERIFY(rules);
        QCOMPARE(rules->styleRules.at(0).dump(), rule.dump());
    }

    // ---- notifications ----

    void notifications()
    {
        DebugCapture debug;
        // Without a token the result is a failure with an empty item list and an unread count of
        // 0, and nothing is sent.
        NotificationsResult result = QCoro::waitFor(ApiService::getNotifications());
        QVERIFY(!result.success);
        QCOMPARE_JSON(result.items, Json::array());
        QCOMPARE_JSON(result.unreadCount, Json(0));
        QVERIFY(backend().requests().isEmpty());

        m_fixture->signIn();
        backend().addNotification({.title = QStringLiteral("Welcome"), .icon = QStringLiteral("campaign")});
        result = QCoro::waitFor(ApiService::getNotifications());
        QVERIFY(result.success);
        QCOMPARE(result.items.size(), 1u);
        QCOMPARE_JSON(result.items[0]["title"], Json("Welcome"));
        QCOMPARE_JSON(result.unreadCount, Json(1));

        // A null items field becomes an empty list, while unread_count is kept as sent, even as a
        // string.
        backend().misbehave(
            QStringLiteral("/notifications"),
            Misbehaviour::withJson({{"success", true}, {"items", nullptr}, {"unread_count", "3"}}));
        result = QCoro::waitFor(ApiService::getNotifications());
        QVERIFY(result.success);
        QCOMPARE_JSON(result.items, Json::array());
        QCOMPARE_JSON(result.unreadCount, Json("3"));

        // A reply delayed 1.5 s is abandoned at the fixture's short time-out. The call must return
        // within 1400 ms, and its log line names a 400 ms limit.
        backend().misbehave(QStringLiteral("/notifications"),
                            Misbehaviour::delayedBy(std::chrono::milliseconds(1500)));
        QElapsedTimer clock;
        clock.start();
        result = QCoro::waitFor(ApiService::getNotifications());
        QVERIFY(clock.elapsed() < 1400);
        QVERIFY(!result.success);
        QCOMPARE_JSON(result.items, Json::array());
        QCOMPARE_JSON(result.unreadCount, Json(0));
        QCOMPARE(debug.lines(),
                 QStringList{QStringLiteral("Error fetching notifications: no reply within 400 ms")});
    }

    void markRead()
    {
        DebugCapture debug;
        // Without a token both mark calls return false and send nothing.
        QVERIFY(!QCoro::waitFor(ApiService::markNotificationRead(42)));
        QVERIFY(!QCoro::waitFor(ApiService::markAllNotificationsRead()));
        QVERIFY(backend().requests().isEmpty());

        m_fixture->signIn();
        const qint64 id = backend().addNotification({.title = QStringLiteral("One")});
        backend().addNotification({.title = QStringLiteral("Two")});
        // Marking one notification changes only that one on the backend, through a POST with an
        // empty body.
        QVERIFY(QCoro::waitFor(ApiService::markNotificationRead(id)));
        QVERIFY(!backend().notifications().at(0).unread);
        QVERIFY(backend().notifications().at(1).unread);
        const auto request = backend().lastRequestTo(QStringLiteral("/notifications/%1/read").arg(id));
        QVERIFY(request);
        QCOMPARE(request->method, QByteArray("POST"));
        QVERIFY(request->body.isEmpty());

        QVERIFY(!QCoro::waitFor(ApiService::markNotificationRead(42))); // 404
        // A 204 with an empty body counts as a failure, while a 200 whose body is not JSON counts
        // as success.
        backend().misbehave(QStringLiteral("/notifications/42/read"), Misbehaviour::withBody({}, 204));
        QVERIFY(!QCoro::waitFor(ApiService::markNotificationRead(42)));
        backend().misbehave(QStringLiteral("/notifications/42/read"),
                            Misbehaviour::withBody("not json", 200));
        QVERIFY(QCoro::waitFor(ApiService::markNotificationRead(42)));

        QVERIFY(QCoro::waitFor(ApiService::markAllNotificationsRead()));
        QVERIFY(!backend().notifications().at(1).unread);
        // None of the successful or refused marks above wrote a log line; only the time-out and
        // the dropped connection below do.
        QVERIFY(debug.lines().isEmpty());

        backend().misbehave(QStringLiteral("/notifications/read-all"),
                            Misbehaviour::delayedBy(std::chrono::milliseconds(1500)));
        // Each mark call logs its own error text on failure: the time-out names the limit, and the
        // dropped one only has its prefix checked.
        QVERIFY(!QCoro::waitFor(ApiService::markAllNotificationsRead()));
        backend().misbehave(QStringLiteral("/notifications/7/read"), Misbehaviour::dropped());
        QVERIFY(!QCoro::waitFor(ApiService::markNotificationRead(7)));
        QCOMPARE(debug.lines().size(), 2);
        QCOMPARE(debug.lines().at(0),
                 QStringLiteral("Error marking all notifications read: no reply within 400 ms"));
        QVERIFY(debug.lines().at(1).startsWith(QLatin1String("Error marking notification read: ")));
    }

    // ---- nothing is sent twice ----

    void droppedConnectionIsNotResent_data()
    {
        // These numbers select cases in droppedConnectionIsNotResent's own switch, not in
        // callFails.
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("call");
        QTest::newRow("sendOtp") << "/auth/send-otp" << 0;
        QTest::newRow("loginWithOtp") << "/auth/login-with-otp" << 1;
        QTest::newRow("login") << "/auth/login" << 2;
        QTest::newRow("logout") << "/auth/logout" << 4;
        QTest::newRow("markNotificationRead") << "/notifications/7/read" << 5;
        QTest::newRow("markAllNotificationsRead") << "/notifications/read-all" << 6;
    }

    // A connection that drops before the answer fails the call; the HTTP stack must not send the
    // request again on its own (a second one-time code, a code used twice).
    void droppedConnectionIsNotResent()
    {
        QFETCH(QString, path);
        QFETCH(int, call);
        // Signing in first lets logout and the mark calls reach the network instead of stopping
        // for lack of a token.
        m_fixture->signIn();
        backend().misbehave(path, Misbehaviour::dropped());
        const QString mobile = QStringLiteral("9876543210");
        switch (call) {
        case 0: {
            const SendOtpResult result = QCoro::waitFor(ApiService::sendOtp(mobile));
            QVERIFY(!result.success);
            // Only the send-OTP case pins the exact text for a connection closed before the
            // answer.
            QCOMPARE(result.message,
                     QStringLiteral("Network error: the connection closed before the answer arrived"));
            break;
        }
        case 1:
            QVERIFY(!QCoro::waitFor(ApiService::loginWithOtp(mobile, QStringLiteral("123456"))).success);
            break;
        case 2:
            QVERIFY(!QCoro::waitFor(ApiService::login(QStringLiteral("asha"), QStringLiteral("pa55word")))
                         .success);
            break;
        case 4:
            // Logout still reports the local message when its request is dropped.
            QCOMPARE(QCoro::waitFor(ApiService::logout()).message, QStringLiteral("Logged out locally"));
            break;
        case 5:
            QVERIFY(!QCoro::waitFor(ApiService::markNotificationRead(7)));
            break;
        case 6:
            QVERIFY(!QCoro::waitFor(ApiService::markAllNotificationsRead()));
            break;
        }
        // Waiting 300 ms gives any automatic resend time to reach the backend before the requests
        // are counted.
        QTest::qWait(300);
        QCOMPARE(backend().requestsTo(path).size(), 1);
    }

    // A client that goes while a call waits for its answer ends the call as a failure: the
    // waiting call must not stay behind for good.
    void callInFlightEndsWithItsClient()
    {
        m_fixture->signIn();
        // Both replies are held for 30 s, far longer than the test runs, so both calls are still
        // waiting when the client is destroyed.
        backend().misbehave(QStringLiteral("/auth/check-session"), Misbehaviour::delayedBy(30s));
        backend().misbehave(QStringLiteral("/auth/logout"), Misbehaviour::delayedBy(30s));
        // The test owns this client, so it can destroy it while calls are in flight.
        auto client = std::make_unique<HttpApiClient>(backend().origin());
        // captureResult fills an optional once each task finishes, and both stay empty until the
        // client goes.
        const auto check = captureResult(client->checkSession());
        const auto logout = captureResult(client->logout());
        QTRY_VERIFY(!backend().requestsTo(QStringLiteral("/auth/check-session")).isEmpty());
        QTRY_VERIFY(!backend().requestsTo(QStringLiteral("/auth/logout")).isEmpty());
        QVERIFY(!check->has_value());
        // Destroying the client completes both waiting calls at once: the checks right after it
        // run without spinning the event loop.
        client.reset();
        QVERIFY(check->has_value());
        QVERIFY(!(*check)->success);
        QVERIFY(!(*check)->invalidSession);
        QVERIFY2((*check)->message.startsWith(QLatin1String("Network error: ")),
                 qPrintable((*check)->message));
        // Signing out still ends signed out here.
        QVERIFY(logout->has_value());
        QCOMPARE((*logout)->message, QStringLiteral("Logged out locally"));
        // The token is gone although the logout request never got an answer.
        QVERIFY(!m_fixture->stores.secure.contains(QStringLiteral("auth_token")));
    }

    // ---- a client that goes ends its calls ----

    void callsInFlightEndWithTheClient_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("call");
        QTest::newRow("sendOtp") << "/auth/send-otp" << 0;
        QTest::newRow("updateProfile") << "/auth/profile" << 1;
        QTest::newRow("getNotifications") << "/notifications" << 2;
        QTest::newRow("markNotificationRead") << "/notifications/7/read" << 3;
    }

    // The network manager deletes the replies it still holds without finishing them: the calls
    // awaiting them waited for ever (their frames leaked). Each ends with its failure result.
    void callsInFlightEndWithTheClient()
    {
        QFETCH(QString, path);
        QFETCH(int, call);
        m_fixture->signIn();
        // The 5 s delay keeps the request open, and the row's call number picks the case in
        // callFails.
        backend().misbehave(path, Misbehaviour::delayedBy(std::chrono::seconds(5)));
        auto client = std::make_unique<HttpApiClient>(backend().origin());
        QCoro::Task<bool> running = callFails(*client, call);
        QTRY_COMPARE(backend().requestsTo(path).size(), 1);
        // isReady is false while the answer is pending and true straight after the client is
        // reset, with no event loop run in between.
        QVERIFY(!running.isReady());
        client.reset();
        QVERIFY(running.isReady());
        // waitFor only reads the finished task's value, which is true when the call ended with its
        // failure result.
        QVERIFY(QCoro::waitFor(running));
    }

    // ---- the token never reaches a log line ----

    void tokenIsNeverLogged()
    {
        // Runs calls that send the token, plus a dropped notifications fetch so an error path logs
        // too. It then checks that no captured line contains the token.
        DebugCapture debug;
        QVERIFY(
            QCoro::waitFor(ApiService::loginWithOtp(QStringLiteral("9876543210"), QStringLiteral("123456")))
                .success);
        const QString token = *QCoro::waitFor(ApiService::getToken());
        QCoro::waitFor(ApiService::checkSession());
        QCoro::waitFor(ApiService::getHomeScreenData());
        QCoro::waitFor(ApiService::getProfile());
        QCoro::waitFor(ApiService::getWebViewUrl());
        QCoro::waitFor(ApiService::getGoogleLoginUrl());
        QCoro::waitFor(ApiService::getWebviewStyleRules());
        QCoro::waitFor(ApiService::getNotifications());
        QCoro::waitFor(ApiService::markAllNotificationsRead());
        backend().misbehave(QStringLiteral("/notifications"), Misbehaviour::dropped());
        QCoro::waitFor(ApiService::getNotifications());
        QCoro::waitFor(ApiService::logout());
        // At least one line must be captured, or the loop below would check nothing.
        QVERIFY(!debug.lines().isEmpty());
        for (const QString &line : debug.lines())
            QVERIFY2(!line.contains(token), qPrintable(line));
    }

private:
    // Shortcut to the fixture's fake backend, usable only between init and cleanup.
    FakeBackend &backend() { return m_fixture->backend; }

    // Owned fixture, created anew in init for each test function.
    std::unique_ptr<ApiFixture> m_fixture;
};

// No widgets are created here, so the GUI-less test main is enough.
QTEST_GUILESS_MAIN(TestApiCalls)
#include "tst_api_calls.moc"
