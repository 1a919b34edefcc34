/*
 * Runs the backend's account calls as coroutines. Each call builds its request through
 * ApiEndpoint, sends it with that endpoint's BackendHttp, decodes the reply and maps it into the
 * call's own result type. Standard exceptions raised while the request is built, sent or read are
 * caught and returned as failed results with a "Network error: " message. ApiSessionStore is the
 * state the calls share: calls that need a session read the token first and fail without any
 * network traffic when there is none; a successful sign-in stores the reply's token; deleting the
 * account or signing out clears all stored data.
 */
#include "services/account_api_calls.h"

#include "services/api_endpoint.h"
#include "services/api_session_store.h"
#include "services/multipart_form.h"

#include <QFile>
#include <QFileInfo>

namespace tamsu {

namespace {

using api::encode;
using api::isTrue;
using api::kAppQuery;
using api::kAppVersion;
using api::kNoToken;
using api::kPlatform;
using api::messageOr;
using api::networkError;
using api::succeeded;
using api::utf8;
using api::valueOr;

// The token that a sign-in reply carries, if any; it must be a text.
std::optional<QString> signInToken(const Json &reply)
{
    // A reply with no "data", or with no "token" inside it, gives no token rather than an error;
    // only a token that is present with a non-text type throws.
    const Json &data = json::member(reply, "data");
    if (data.is_null())
        return std::nullopt;
    const Json &token = json::member(data, "token");
    if (token.is_null())
        return std::nullopt;
    if (!token.is_string())
        throw JsonShapeError("unexpected reply: \"token\" must be a text");
    return json::toQString(token.get_ref<const std::string &>());
}

// The user object of a sign-in reply, with the types a sign-in reply must have.
const Json &signInUserObject(const Json &reply)
{
    // Checks the shape of data.user before any field is read. optionalText is called here only to
    // check each listed key, and its value is discarded.
    const Json &user = json::requireObject(json::requireObject(reply, "data"), "user");
    json::requireInteger(user, "id");
    for (const char *key : {"name", "username", "email", "email_verified_at", "created_at", "updated_at"})
        json::optionalText(user, key);
    return user;
}

User signInUser(const Json &user)
{
    // A missing name becomes the empty text, while a missing email stays an empty optional.
    return User(json::optionalText(user, "name").value_or(QString()), json::optionalText(user, "email"));
}

QByteArray photoContentType(const QString &path)
{
    // The extension is the text after the last dot, lowercased, so "me.PNG" gives image/png. A
    // path with no dot, or any other extension such as "gif", is sent as image/jpeg.
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? QString() : path.mid(dot + 1).toLower();
    if (extension == QLatin1String("png"))
        return "image/png";
    if (extension == QLatin1String("webp"))
        return "image/webp";
    return "image/jpeg";
}

void addPhoto(MultipartForm &form, const QString &path)
{
    QFile file(path);
    // An unreadable photo throws before anything is sent, and updateProfile's catch turns that
    // into a failed result.
    if (!file.open(QIODevice::ReadOnly))
        throw RequestFailed("cannot read the photo: " + utf8(file.errorString()));
    // The whole file is read into memory and sent under the field profile_photo, using the file
    // name without its directory.
    form.addFile("profile_photo", QFileInfo(path).fileName(), photoContentType(path), file.readAll());
}

} // namespace

AccountApiCalls::AccountApiCalls(ApiEndpoint &endpoint, ApiSessionStore &session)
    : m_endpoint(endpoint)
    , m_session(session)
{
}

QCoro::Task<LoginResult> AccountApiCalls::login(QString emailOrUsername, QString password)
{
    try {
        const Json body = {{"email_or_username", utf8(emailOrUsername)},
                           {"password", utf8(password)},
                           {"app_version", kAppVersion},
                           {"platform", kPlatform}};
        auto sending = m_endpoint.http().send(m_endpoint.request(QStringLiteral("/auth/login"), std::nullopt),
                                              "POST", encode(body));
        const HttpReply reply = co_await sending;
        Json data = BackendHttp::decode(reply.body);
        // Any status other than 200, or a "success" that is not the boolean true, counts as a
        // failure here.
        if (!succeeded(reply, data))
            co_return LoginResult{.success = false, .message = messageOr(data, "Login failed")};
        // The token is stored before the user object is checked. A reply whose user then fails the
        // shape checks leaves its token in the session while the call reports failure.
        if (const auto token = signInToken(data))
            co_await m_session.setToken(*token);
        User user = signInUser(signInUserObject(data));
        // On success the whole decoded reply is moved into data, alongside the parsed user.
        co_return LoginResult{.success = true, .user = std::move(user), .data = std::move(data)};
    } catch (const std::exception &error) {
        // Exceptions from encoding, sending, decoding or the shape checks all end here, e.g. a
        // decode error yields "Network error: " followed by that error's text.
        co_return LoginResult{.success = false, .message = networkError(error)};
    }
}

QCoro::Task<SendOtpResult> AccountApiCalls::sendOtp(QString mobile)
{
    try {
        const Json body = {{"mobile", utf8(mobile)}};
        auto sending = m_endpoint.http().send(
            m_endpoint.request(QStringLiteral("/auth/send-otp"), std::nullopt), "POST", encode(body));
        const HttpReply reply = co_await sending;
        const Json data = BackendHttp::decode(reply.body);
        // The failure result passes on the reply's not_registered flag and its "errors" value, so
        // an unknown number can be told apart from other failures.
        if (!succeeded(reply, data)) {
            co_return SendOtpResult{.success = false,
                                    .message = messageOr(data, "Failed to send OTP"),
                                    .notRegistered = isTrue(data, "not_registered"),
                                    .errors = json::member(data, "errors")};
        }
        // email_otp_sent falls back to false when it is absent or null. The debug codes are copied
        // exactly as the reply has them, and are JSON null when absent.
        co_return SendOtpResult{.success = true,
                                .message = messageOr(data, "OTP sent successfully"),
                                .emailOtpSent = valueOr(data, "email_otp_sent", false),
                                .debugMobileOtp = json::member(data, "debug_mobile_otp"),
                                .debugEmailOtp = json::member(data, "debug_email_otp")};
    } catch (const std::exception &error) {
        co_return SendOtpResult{.success = false, .message = networkError(error), .notRegistered = false};
    }
}

QCoro::Task<LoginWithOtpResult> AccountApiCalls::loginWithOtp(QString mobile, QString otp)
{
    try {
        // "email" is always sent, as an explicit JSON null.
        const Json body = {{"mobile", utf8(mobile)},
                           {"otp", utf8(otp)},
                           {"email", nullptr},
                           {"app_version", kAppVersion},
                           {"platform", kPlatform}};
        auto sending = m_endpoint.http().send(
            m_endpoint.request(QStringLiteral("/auth/login-with-otp"), std::nullopt), "POST", encode(body));
        const HttpReply reply = co_await sending;
        Json data = BackendHttp::decode(reply.body);
        if (!succeeded(reply, data)) {
            co_return LoginWithOtpResult{.success = false,
                                         .message = messageOr(data, "Verification failed"),
                                         .notRegistered = isTrue(data, "not_registered")};
        }
        if (const auto token = signInToken(data))
            co_await m_session.setToken(*token);
        const Json &user = signInUserObject(data);
        // A null or absent mobile becomes the empty text; any other value is converted with
        // json::textForm, so a number also comes back as text.
        const Json &userMobile = json::member(user, "mobile");
        LoginWithOtpResult result{
            .success = true,
            .user = signInUser(user),
            .mobile = userMobile.is_null() ? QString() : json::textForm(userMobile),
            .isVerified = isTrue(user, "is_verified"),
            .emailVerifiedAt = json::optionalText(user, "email_verified_at"),
        };
        // user and userMobile are references into data, so data is moved out only after every
        // field read through them has been built.
        result.data = std::move(data);
        co_return result;
    } catch (const std::exception &error) {
        co_return LoginWithOtpResult{
            .success = false, .message = networkError(error), .notRegistered = false};
    }
}

QCoro::Task<CheckSessionResult> AccountApiCalls::checkSession()
{
    const std::optional<QString> token = co_await m_session.getToken();
    // With no stored token the session is reported invalid at once, with no request made.
    if (!token)
        co_return CheckSessionResult{false, true, kNoToken};
    try {
        auto sending = m_endpoint.http().send(
            m_endpoint.request(QStringLiteral("/auth/check-session"), token), "GET", {});
        const HttpReply reply = co_await sending;
        const Json data = BackendHttp::decode(reply.body);
        if (succeeded(reply, data))
            co_return CheckSessionResult{true, false, messageOr(data, "Session valid")};
        // Only a 401 status or a true "invalid_session" marks the session invalid; any other
        // failure, network errors included, leaves invalidSession false.
        if (reply.status == 401 || isTrue(data, "invalid_session")) {
            co_return CheckSessionResult{
                false, true,
                messageOr(data, "Session expired. You have been logged in from another device.")};
        }
        co_return CheckSessionResult{false, false, messageOr(data, "Session check failed")};
    } catch (const std::exception &error) {
        co_return CheckSessionResult{false, false, networkError(error)};
    }
}

QCoro::Task<HomeScreenDataResult> AccountApiCalls::getHomeScreenData()
{
    const std::optional<QString> token = co_await m_session.getToken();
    if (!token)
        co_return HomeScreenDataResult{.success = false, .message = kNoToken};
    try {
        auto sending = m_endpoint.http().send(
            m_endpoint.request(QStringLiteral("/homescreen") + QLatin1String(kAppQuery), token), "GET", {});
        const HttpReply reply = co_await sending;
        const Json data = BackendHttp::decode(reply.body);
        if (!succeeded(reply, data))
            co_return HomeScreenDataResult{.success = false,
                                           .message = messageOr(data, "Failed to fetch homescreen data")};
        // The user comes from parsing the whole reply through HomeScreenResponse.
        co_return HomeScreenDataResult{.success = true, .user = HomeScreenResponse::fromJson(data).user()};
    } catch (const std::exception &error) {
        co_return HomeScreenDataResult{.success = false, .message = networkError(error)};
    }
}

QCoro::Task<ProfileResult> AccountApiCalls::getProfile()
{
    const std::optional<QString> token = co_await m_session.getToken();
    if (!token)
        co_return ProfileResult{.success = false, .message = kNoToken};
    try {
        auto sending = m_endpoint.http().send(
            m_endpoint.request(QStringLiteral("/auth/profile"), token, ApiEndpoint::ContentType::Unset),
            "GET", {});
        const HttpReply reply = co_await sending;
        const Json data = BackendHttp::decode(reply.body);
        if (!succeeded(reply, data))
            co_return ProfileResult{.success = false, .message = messageOr(data, "Failed to load profile")};
        co_return ProfileResult{.success = true, .data = json::member(data, "data")};
    } catch (const std::exception &error) {
        co_return ProfileResult{.success = false, .message = networkError(error)};
    }
}

QCoro::Task<UpdateProfileResult> AccountApiCalls::updateProfile(QString firstName, ProfileUpdate update)
{
    const std::optional<QString> token = co_await m_session.getToken();
    if (!token)
        co_return UpdateProfileResult{.success = false, .message = kNoToken};
    try {
        MultipartForm form;
        form.addField("first_name", firstName);
        // last_name is always sent, as the empty text when the update carries none.
        form.addField("last_name", update.lastName.value_or(QString()));
        // remove_photo and a new photo are not exclusive; both are added when both are asked for.
        if (update.removePhoto)
            form.addField("remove_photo", QStringLiteral("1"));
        if (update.photoFile)
            addPhoto(form, *update.photoFile);
        // The longer upload limit applies only when a photo is attached; with the default
        // ApiTimeouts that is 120 s instead of 30 s.
        const auto limit = update.photoFile ? m_endpoint.timeouts().upload : m_endpoint.timeouts().call;
        auto sending = m_endpoint.http().sendMultipart(
            m_endpoint.request(QStringLiteral("/auth/profile"), token, ApiEndpoint::ContentType::Unset),
            std::move(form), limit);
        const HttpReply reply = co_await sending;
        const Json data = BackendHttp::decode(reply.body);
        if (!succeeded(reply, data)) {
            co_return UpdateProfileResult{.success = false,
                                          .message = messageOr(data, "Failed to update profile"),
                                          .errors = json::member(data, "errors")};
        }
        co_return UpdateProfileResult{.success = true,
                                      .message = messageOr(data, "Profile updated"),
                                      .data = json::member(data, "data")};
    } catch (const std::exception &error) {
        co_return UpdateProfileResult{.success = false, .message = networkError(error)};
    }
}

QCoro::Task<DeleteAccountResult> AccountApiCalls::deleteAccount(QString confirmation)
{
    const std::optional<QString> token = co_await m_session.getToken();
    // With no token the message reads "No auth token found. Please login again."
    if (!token)
        co_return DeleteAccountResult{.success = false,
                                      .message = kNoToken + QStringLiteral(". Please login again.")};
    try {
        const Json body = {{"confirmation", utf8(confirmation)}};
        auto sending = m_endpoint.http().send(
            m_endpoint.request(QStringLiteral("/auth/delete-account"), token), "DELETE", encode(body));
        const HttpReply reply = co_await sending;
        const Json data = BackendHttp::decode(reply.body);
        if (!succeeded(reply, data)) {
            co_return DeleteAccountResult{.success = false,
                                          .message = messageOr(data, "Failed to delete account"),
                                          .errors = json::member(data, "errors")};
        }
        // The message is read before the session is cleared, and the session is cleared only after
        // the backend confirms the deletion.
        const QString message = messageOr(data, "Account deleted successfully");
        co_await m_session.clearAllData();
        co_return DeleteAccountResult{.success = true, .message = message};
    } catch (const std::exception &error) {
        co_return DeleteAccountResult{.success = false, .message = networkError(error)};
    }
}

QCoro::Task<LogoutResult> AccountApiCalls::logout()
{
    // Signing out always succeeds; this result is returned whenever the backend's own reply cannot
    // be used.
    const LogoutResult local{true, QStringLiteral("Logged out locally")};
    const std::optional<QString> token = co_await m_session.getToken();
    if (!token) {
        co_await m_session.clearAllData();
        co_return local;
    }
    std::optional<HttpReply> reply;
    try {
        auto sending =
            m_endpoint.http().send(m_endpoint.request(QStringLiteral("/auth/logout"), token), "POST", {});
        // A failed request is ignored, leaving reply empty.
        reply = co_await sending;
    } catch (const std::exception &) {
        // Signed out here whatever the backend says.
    }
    // Local data is cleared whether or not the backend was reached.
    co_await m_session.clearAllData();
    // A missing reply or any status other than 200 gives the local message, even when the body
    // carries a message of its own.
    if (!reply || reply->status != 200)
        co_return local;
    try {
        // A body that fails to decode also falls back to the local result.
        co_return LogoutResult{true, messageOr(BackendHttp::decode(reply->body), "Logout successful")};
    } catch (const std::exception &) {
        co_return local;
    }
}

} // namespace tamsu
