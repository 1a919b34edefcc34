#include "services/http_api_client.h"

#include "config/built_in_settings.h"
#include "platform/debug_log.h"
#include "platform/preference_store.h"
#include "platform/secure_store.h"

#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>

namespace tamsu {

namespace {

// What the backend is told about this application.
constexpr char kAppVersion[] = "1.0.10";
constexpr char kPlatform[] = "android";
constexpr char kAppQuery[] = "?app_version=1.0.10&platform=android";

const QString kTokenKey = QStringLiteral("auth_token");
const QString kUserDataKey = QStringLiteral("user_data");
const QString kRememberMeKey = QStringLiteral("remember_me");
const QString kSavedUsernameKey = QStringLiteral("saved_username");
const QString kSavedPasswordKey = QStringLiteral("saved_password");

const QString kNoToken = QStringLiteral("No auth token found");

std::string utf8(const QString &text)
{
    return json::toStdString(text);
}

QByteArray encode(const Json &body)
{
    return QByteArray::fromStdString(body.dump());
}

QString networkError(const std::exception &error)
{
    return QStringLiteral("Network error: ") + QString::fromUtf8(error.what());
}

QString describe(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

// A call succeeds only on status 200 with "success" the boolean true.
bool succeeded(const HttpReply &reply, const Json &data)
{
    const Json &success = json::member(data, "success");
    return reply.status == 200 && success.is_boolean() && success.get<bool>();
}

bool isTrue(const Json &data, std::string_view key)
{
    const Json &value = json::member(data, key);
    return value.is_boolean() && value.get<bool>();
}

// The reply's "message" when it has a non-null one, else the fallback.
QString messageOr(const Json &data, const char *fallback)
{
    const Json &message = json::member(data, "message");
    return message.is_null() ? QString::fromUtf8(fallback) : json::textForm(message);
}

Json valueOr(const Json &data, std::string_view key, Json fallback)
{
    const Json &value = json::member(data, key);
    return value.is_null() ? std::move(fallback) : value;
}

// The token that a sign-in reply carries, if any; it must be a text.
std::optional<QString> signInToken(const Json &reply)
{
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
    const Json &user = json::requireObject(json::requireObject(reply, "data"), "user");
    json::requireInteger(user, "id");
    for (const char *key : {"name", "username", "email", "email_verified_at", "created_at", "updated_at"})
        json::optionalText(user, key);
    return user;
}

User signInUser(const Json &user)
{
    return User(json::optionalText(user, "name").value_or(QString()), json::optionalText(user, "email"));
}

AddressSetting readAddressSetting(const Json &data)
{
    return AddressSetting{
        .url = json::optionalText(data, "url"),
        .showHomeBtnWebview = valueOr(data, "show_home_btn_webview", true),
        .showHomeBtnGoogle = valueOr(data, "show_home_btn_google", true),
    };
}

void logAddress(const char *label, const Json &data)
{
    debugPrint(QString::fromUtf8(label) + json::textForm(json::member(data, "url")) +
               QStringLiteral(" (source: ") + json::textForm(json::member(data, "source")) +
               QLatin1Char(')'));
}

QHttpPart textPart(const char *name, const QString &value)
{
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader,
                   QStringLiteral("form-data; name=\"%1\"").arg(QLatin1String(name)));
    part.setBody(value.toUtf8());
    return part;
}

QByteArray photoContentType(const QString &path)
{
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? QString() : path.mid(dot + 1).toLower();
    if (extension == QLatin1String("png"))
        return "image/png";
    if (extension == QLatin1String("webp"))
        return "image/webp";
    return "image/jpeg";
}

QHttpPart photoPart(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw RequestFailed("cannot read the photo: " + utf8(file.errorString()));
    const QByteArray bytes = file.readAll();
    // A quotation mark would end the header's file name early.
    QString fileName = QFileInfo(path).fileName();
    fileName.replace(QLatin1Char('"'), QStringLiteral("%22"));
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader,
                   QStringLiteral("form-data; name=\"profile_photo\"; filename=\"%1\"").arg(fileName));
    part.setHeader(QNetworkRequest::ContentTypeHeader, photoContentType(path));
    part.setHeader(QNetworkRequest::ContentLengthHeader, bytes.size());
    part.setBody(bytes);
    return part;
}

} // namespace

HttpApiClient::HttpApiClient()
    : HttpApiClient(QString::fromUtf8(builtin::kBackendOrigin))
{
}

HttpApiClient::HttpApiClient(const QString &origin, ApiTimeouts timeouts)
    : m_http(m_network, timeouts.call)
    , m_baseUrl(origin + QStringLiteral("/api"))
    , m_timeouts(timeouts)
{
}

HttpApiClient::~HttpApiClient()
{
    // Here every member is still alive for the calls that go on to their ends.
    m_http.close();
}

QNetworkRequest HttpApiClient::request(const QString &path, const std::optional<QString> &token,
                                       ContentType contentType) const
{
    QNetworkRequest request(QUrl(m_baseUrl + path));
    if (contentType == ContentType::Json)
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader("Accept", "application/json");
    if (token)
        request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
    return request;
}

// ---- session store ----

QCoro::Task<std::optional<QString>> HttpApiClient::getToken()
{
    // Copies made explicit: GCC 12 moves from a member named in a co_return.
    if (m_tokenCache)
        co_return std::optional<QString>(m_tokenCache);
    const quint64 generation = m_tokenGeneration;
    std::optional<QString> token = co_await SecureStore::instance().read(kTokenKey);
    if (!token)
        token = PreferenceStore::instance().getString(kTokenKey);
    if (generation != m_tokenGeneration)
        co_return std::optional<QString>(m_tokenCache);
    m_tokenCache = token;
    co_return token;
}

QCoro::Task<> HttpApiClient::setToken(QString token)
{
    ++m_tokenGeneration;
    m_tokenCache = token;
    co_await SecureStore::instance().write(kTokenKey, token);
}

QCoro::Task<> HttpApiClient::clearAllData()
{
    ++m_tokenGeneration;
    m_tokenCache.reset();
    co_await SecureStore::instance().remove(kTokenKey);
    PreferenceStore::instance().remove(kTokenKey);
    PreferenceStore::instance().remove(kUserDataKey);
}

QCoro::Task<> HttpApiClient::setUserData(Json record)
{
    PreferenceStore::instance().setString(kUserDataKey, json::toQString(record.dump()));
    co_return;
}

QCoro::Task<std::optional<Json>> HttpApiClient::getUserData()
{
    const std::optional<QString> text = PreferenceStore::instance().getString(kUserDataKey);
    if (!text)
        co_return std::nullopt;
    // A record that does not decode to an object is treated as missing rather than stopping
    // whoever reads it.
    Json record = Json::parse(utf8(*text), nullptr, false);
    if (!record.is_object())
        co_return std::nullopt;
    co_return record;
}

QCoro::Task<SavedCredentials> HttpApiClient::getSavedCredentials()
{
    if (PreferenceStore::instance().getBool(kRememberMeKey) != true)
        co_return SavedCredentials{};
    std::optional<QString> username = co_await SecureStore::instance().read(kSavedUsernameKey);
    if (!username)
        username = PreferenceStore::instance().getString(kSavedUsernameKey);
    std::optional<QString> password = co_await SecureStore::instance().read(kSavedPasswordKey);
    if (!password)
        password = PreferenceStore::instance().getString(kSavedPasswordKey);
    co_return SavedCredentials{true, username.value_or(QString()), password.value_or(QString())};
}

// ---- account calls ----

QCoro::Task<LoginResult> HttpApiClient::login(QString emailOrUsername, QString password)
{
    try {
        const Json body = {{"email_or_username", utf8(emailOrUsername)},
                           {"password", utf8(password)},
                           {"app_version", kAppVersion},
                           {"platform", kPlatform}};
        auto sending =
            m_http.send(request(QStringLiteral("/auth/login"), std::nullopt), "POST", encode(body));
        const HttpReply reply = co_await sending;
        Json data = BackendHttp::decode(reply.body);
        if (!succeeded(reply, data))
            co_return LoginResult{.success = false, .message = messageOr(data, "Login failed")};
        if (const auto token = signInToken(data))
            co_await setToken(*token);
        User user = signInUser(signInUserObject(data));
        co_return LoginResult{.success = true, .user = std::move(user), .data = std::move(data)};
    } catch (const std::exception &error) {
        co_return LoginResult{.success = false, .message = networkError(error)};
    }
}

QCoro::Task<SendOtpResult> HttpApiClient::sendOtp(QString mobile)
{
    try {
        const Json body = {{"mobile", utf8(mobile)}};
        auto sending =
            m_http.send(request(QStringLiteral("/auth/send-otp"), std::nullopt), "POST", encode(body));
        const HttpReply reply = co_await sending;
        const Json data = BackendHttp::decode(reply.body);
        if (!succeeded(reply, data)) {
            co_return SendOtpResult{.success = false,
                                    .message = messageOr(data, "Failed to send OTP"),
                                    .notRegistered = isTrue(data, "not_registered"),
                                    .errors = json::member(data, "errors")};
        }
        co_return SendOtpResult{.success = true,
                                .message = messageOr(data, "OTP sent successfully"),
                                .emailOtpSent = valueOr(data, "email_otp_sent", false),
                                .debugMobileOtp = json::member(data, "debug_mobile_otp"),
                                .debugEmailOtp = json::member(data, "debug_email_otp")};
    } catch (const std::exception &error) {
        co_return SendOtpResult{.success = false, .message = networkError(error), .notRegistered = false};
    }
}

QCoro::Task<LoginWithOtpResult> HttpApiClient::loginWithOtp(QString mobile, QString otp)
{
    try {
        const Json body = {{"mobile", utf8(mobile)},
                           {"otp", utf8(otp)},
                           {"email", nullptr},
                           {"app_version", kAppVersion},
                           {"platform", kPlatform}};
        auto sending =
            m_http.send(request(QStringLiteral("/auth/login-with-otp"), std::nullopt), "POST", encode(body));
        const HttpReply reply = co_await sending;
        Json data = BackendHttp::decode(reply.body);
        if (!succeeded(reply, data)) {
            co_return LoginWithOtpResult{.success = false,
                                         .message = messageOr(data, "Verification failed"),
                                         .notRegistered = isTrue(data, "not_registered")};
        }
        if (const auto token = signInToken(data))
            co_await setToken(*token);
        const Json &user = signInUserObject(data);
        const Json &userMobile = json::member(user, "mobile");
        LoginWithOtpResult result{
            .success = true,
            .user = signInUser(user),
            .mobile = userMobile.is_null() ? QString() : json::textForm(userMobile),
            .isVerified = isTrue(user, "is_verified"),
            .emailVerifiedAt = json::optionalText(user, "email_verified_at"),
        };
        result.data = std::move(data);
        co_return result;
    } catch (const std::exception &error) {
        co_return LoginWithOtpResult{
            .success = false, .message = networkError(error), .notRegistered = false};
    }
}

QCoro::Task<CheckSessionResult> HttpApiClient::checkSession()
{
    const std::optional<QString> token = co_await getToken();
    if (!token)
        co_return CheckSessionResult{false, true, kNoToken};
    try {
        auto sending = m_http.send(request(QStringLiteral("/auth/check-session"), token), "GET", {});
        const HttpReply reply = co_await sending;
        const Json data = BackendHttp::decode(reply.body);
        if (succeeded(reply, data))
            co_return CheckSessionResult{true, false, messageOr(data, "Session valid")};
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

QCoro::Task<HomeScreenDataResult> HttpApiClient::getHomeScreenData()
{
    const std::optional<QString> token = co_await getToken();
    if (!token)
        co_return HomeScreenDataResult{.success = false, .message = kNoToken};
    try {
        auto sending =
            m_http.send(request(QStringLiteral("/homescreen") + QLatin1String(kAppQuery), token), "GET", {});
        const HttpReply reply = co_await sending;
        const Json data = BackendHttp::decode(reply.body);
        if (!succeeded(reply, data))
            co_return HomeScreenDataResult{.success = false,
                                           .message = messageOr(data, "Failed to fetch homescreen data")};
        co_return HomeScreenDataResult{.success = true, .user = HomeScreenResponse::fromJson(data).user()};
    } catch (const std::exception &error) {
        co_return HomeScreenDataResult{.success = false, .message = networkError(error)};
    }
}

QCoro::Task<ProfileResult> HttpApiClient::getProfile()
{
    const std::optional<QString> token = co_await getToken();
    if (!token)
        co_return ProfileResult{.success = false, .message = kNoToken};
    try {
        auto sending =
            m_http.send(request(QStringLiteral("/auth/profile"), token, ContentType::Unset), "GET", {});
        const HttpReply reply = co_await sending;
        const Json data = BackendHttp::decode(reply.body);
        if (!succeeded(reply, data))
            co_return ProfileResult{.success = false, .message = messageOr(data, "Failed to load profile")};
        co_return ProfileResult{.success = true, .data = json::member(data, "data")};
    } catch (const std::exception &error) {
        co_return ProfileResult{.success = false, .message = networkError(error)};
    }
}

QCoro::Task<UpdateProfileResult> HttpApiClient::updateProfile(QString firstName, ProfileUpdate update)
{
    const std::optional<QString> token = co_await getToken();
    if (!token)
        co_return UpdateProfileResult{.success = false, .message = kNoToken};
    try {
        auto parts = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
        parts->append(textPart("first_name", firstName));
        parts->append(textPart("last_name", update.lastName.value_or(QString())));
        if (update.removePhoto)
            parts->append(textPart("remove_photo", QStringLiteral("1")));
        if (update.photoFile)
            parts->append(photoPart(*update.photoFile));
        const auto limit = update.photoFile ? m_timeouts.upload : m_timeouts.call;
        auto sending = m_http.sendMultipart(
            request(QStringLiteral("/auth/profile"), token, ContentType::Unset), parts.release(), limit);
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

QCoro::Task<DeleteAccountResult> HttpApiClient::deleteAccount(QString confirmation)
{
    const std::optional<QString> token = co_await getToken();
    if (!token)
        co_return DeleteAccountResult{.success = false,
                                      .message = kNoToken + QStringLiteral(". Please login again.")};
    try {
        const Json body = {{"confirmation", utf8(confirmation)}};
        auto sending =
            m_http.send(request(QStringLiteral("/auth/delete-account"), token), "DELETE", encode(body));
        const HttpReply reply = co_await sending;
        const Json data = BackendHttp::decode(reply.body);
        if (!succeeded(reply, data)) {
            co_return DeleteAccountResult{.success = false,
                                          .message = messageOr(data, "Failed to delete account"),
                                          .errors = json::member(data, "errors")};
        }
        const QString message = messageOr(data, "Account deleted successfully");
        co_await clearAllData();
        co_return DeleteAccountResult{.success = true, .message = message};
    } catch (const std::exception &error) {
        co_return DeleteAccountResult{.success = false, .message = networkError(error)};
    }
}

QCoro::Task<LogoutResult> HttpApiClient::logout()
{
    const LogoutResult local{true, QStringLiteral("Logged out locally")};
    const std::optional<QString> token = co_await getToken();
    if (!token) {
        co_await clearAllData();
        co_return local;
    }
    std::optional<HttpReply> reply;
    try {
        auto sending = m_http.send(request(QStringLiteral("/auth/logout"), token), "POST", {});
        reply = co_await sending;
    } catch (const std::exception &) {
        // Signed out here whatever the backend says.
    }
    co_await clearAllData();
    if (!reply || reply->status != 200)
        co_return local;
    try {
        co_return LogoutResult{true, messageOr(BackendHttp::decode(reply->body), "Logout successful")};
    } catch (const std::exception &) {
        co_return local;
    }
}

// ---- settings and notification calls ----

QCoro::Task<std::optional<AddressSetting>> HttpApiClient::getWebViewUrl()
{
    const std::optional<QString> token = co_await getToken();
    if (!token)
        co_return std::nullopt;
    try {
        auto sending = m_http.send(
            request(QStringLiteral("/settings/webview-url") + QLatin1String(kAppQuery), token), "GET", {});
        const HttpReply reply = co_await sending;
        const Json data = BackendHttp::decode(reply.body);
        if (!succeeded(reply, data))
            co_return std::nullopt;
        logAddress("WebView URL: ", data);
        co_return readAddressSetting(data);
    } catch (const std::exception &error) {
        debugPrint(QStringLiteral("Error fetching WebView URL: ") + describe(error));
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<AddressSetting>> HttpApiClient::getGoogleLoginUrl()
{
    const std::optional<QString> token = co_await getToken();
    try {
        auto sending = m_http.send(
            request(QStringLiteral("/settings/google-login-url") + QLatin1String(kAppQuery), token), "GET",
            {});
        const HttpReply reply = co_await sending;
        const Json data = BackendHttp::decode(reply.body);
        debugPrint(QStringLiteral("GoogleLoginUrl - status: %1, body: ").arg(reply.status) +
                   QString::fromUtf8(reply.body));
        if (!succeeded(reply, data))
            co_return std::nullopt;
        logAddress("Google Login URL: ", data);
        co_return readAddressSetting(data);
    } catch (const std::exception &error) {
        debugPrint(QStringLiteral("Error fetching Google Login URL: ") + describe(error));
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<WebviewStyleRules>> HttpApiClient::getWebviewStyleRules()
{
    const std::optional<QString> token = co_await getToken();
    if (!token)
        co_return std::nullopt;
    try {
        auto sending = m_http.send(request(QStringLiteral("/settings/webview-style-rules"), token), "GET", {},
                                   m_timeouts.styleRules);
        const HttpReply reply = co_await sending;
        const Json data = BackendHttp::decode(reply.body);
        if (!succeeded(reply, data))
            co_return std::nullopt;
        WebviewStyleRules rules;
        const Json selectors = valueOr(data, "hide_selectors", Json::array());
        if (!selectors.is_array())
            throw JsonShapeError("unexpected reply: \"hide_selectors\" must be a list");
        for (const Json &selector : selectors) {
            if (!selector.is_string())
                throw JsonShapeError("unexpected reply: every hide selector must be a text");
            rules.hideSelectors << json::toQString(selector.get_ref<const std::string &>());
        }
        const Json styleRules = valueOr(data, "style_rules", Json::array());
        if (!styleRules.is_array())
            throw JsonShapeError("unexpected reply: \"style_rules\" must be a list");
        for (const Json &rule : styleRules) {
            if (!rule.is_object())
                throw JsonShapeError("unexpected reply: every style rule must be an object");
            rules.styleRules.push_back(rule);
        }
        co_return rules;
    } catch (const std::exception &error) {
        debugPrint(QStringLiteral("Error fetching WebView style rules: ") + describe(error));
        co_return std::nullopt;
    }
}

QCoro::Task<NotificationsResult> HttpApiClient::getNotifications()
{
    const std::optional<QString> token = co_await getToken();
    if (!token)
        co_return NotificationsResult{};
    try {
        auto sending = m_http.send(request(QStringLiteral("/notifications"), token), "GET", {},
                                   m_timeouts.notifications);
        const HttpReply reply = co_await sending;
        const Json data = BackendHttp::decode(reply.body);
        if (!succeeded(reply, data))
            co_return NotificationsResult{};
        co_return NotificationsResult{true, valueOr(data, "items", Json::array()),
                                      valueOr(data, "unread_count", 0)};
    } catch (const std::exception &error) {
        debugPrint(QStringLiteral("Error fetching notifications: ") + describe(error));
        co_return NotificationsResult{};
    }
}

QCoro::Task<bool> HttpApiClient::markNotificationRead(qint64 id)
{
    const std::optional<QString> token = co_await getToken();
    if (!token)
        co_return false;
    try {
        auto sending = m_http.send(request(QStringLiteral("/notifications/%1/read").arg(id), token), "POST",
                                   {}, m_timeouts.markRead);
        const HttpReply reply = co_await sending;
        co_return reply.status == 200;
    } catch (const std::exception &error) {
        debugPrint(QStringLiteral("Error marking notification read: ") + describe(error));
        co_return false;
    }
}

QCoro::Task<bool> HttpApiClient::markAllNotificationsRead()
{
    const std::optional<QString> token = co_await getToken();
    if (!token)
        co_return false;
    try {
        auto sending = m_http.send(request(QStringLiteral("/notifications/read-all"), token), "POST", {},
                                   m_timeouts.markRead);
        const HttpReply reply = co_await sending;
        co_return reply.status == 200;
    } catch (const std::exception &error) {
        debugPrint(QStringLiteral("Error marking all notifications read: ") + describe(error));
        co_return false;
    }
}

} // namespace tamsu
