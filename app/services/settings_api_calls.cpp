/*
 * Carries out the settings and notification calls. Each call reads the token from the session,
 * builds a request through the endpoint, sends it on the endpoint's BackendHttp, decodes the reply
 * as JSON where it needs a body, and shapes the result. Each method catches any std::exception,
 * logs it and answers nothing, false or a default result, so callers never see an exception. The
 * two address calls add kAppQuery and use the default call limit. The other calls pass their own
 * limits from the endpoint's timeouts, which BackendHttp caps at its call limit.
 */
#include "services/settings_api_calls.h"

#include "platform/debug_log.h"
#include "services/api_endpoint.h"
#include "services/api_session_store.h"

namespace tamsu {

namespace {

using api::describe;
using api::kAppQuery;
using api::succeeded;
using api::valueOr;

// Missing show flags default to true; the url member is read as optional text.
AddressSetting readAddressSetting(const Json &data)
{
    return AddressSetting{
        .url = json::optionalText(data, "url"),
        .showHomeBtnWebview = valueOr(data, "show_home_btn_webview", true),
        .showHomeBtnGoogle = valueOr(data, "show_home_btn_google", true),
    };
}

// Logs the textual forms of the url and source members.
void logAddress(const char *label, const Json &data)
{
    debugPrint(QString::fromUtf8(label) + json::textForm(json::member(data, "url")) +
               QStringLiteral(" (source: ") + json::textForm(json::member(data, "source")) +
               QLatin1Char(')'));
}

} // namespace

SettingsApiCalls::SettingsApiCalls(ApiEndpoint &endpoint, ApiSessionStore &session)
    : m_endpoint(endpoint)
    , m_session(session)
{
}

QCoro::Task<std::optional<AddressSetting>> SettingsApiCalls::getWebViewUrl()
{
    const std::optional<QString> token = co_await m_session.getToken();
    // With no token, nothing is sent.
    if (!token)
        co_return std::nullopt;
    try {
        auto sending = m_endpoint.http().send(
            m_endpoint.request(QStringLiteral("/settings/webview-url") + QLatin1String(kAppQuery), token),
            "GET", {});
        const HttpReply reply = co_await sending;
        // Decoding comes before the success check, so a non-JSON error body raises JsonShapeError
        // and is handled by the catch.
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

QCoro::Task<std::optional<AddressSetting>> SettingsApiCalls::getGoogleLoginUrl()
{
    // Unlike the other calls, this one has no token check: the request is built and sent even when
    // the optional is empty.
    const std::optional<QString> token = co_await m_session.getToken();
    try {
        auto sending = m_endpoint.http().send(
            m_endpoint.request(QStringLiteral("/settings/google-login-url") + QLatin1String(kAppQuery),
                               token),
            "GET", {});
        const HttpReply reply = co_await sending;
        const Json data = BackendHttp::decode(reply.body);
        // Logs the status and raw body before the success check, so failed replies appear too.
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

QCoro::Task<std::optional<WebviewStyleRules>> SettingsApiCalls::getWebviewStyleRules()
{
    const std::optional<QString> token = co_await m_session.getToken();
    if (!token)
        co_return std::nullopt;
    try {
        auto sending =
            m_endpoint.http().send(m_endpoint.request(QStringLiteral("/settings/webview-style-rules"), token),
                                   "GET", {}, m_endpoint.timeouts().styleRules);
        const HttpReply reply = co_await sending;
        const Json data = BackendHttp::decode(reply.body);
        if (!succeeded(reply, data))
            co_return std::nullopt;
        WebviewStyleRules rules;
        // A missing hide_selectors counts as an empty list, but a value that is present and is not
        // a list fails the whole call.
        const Json selectors = valueOr(data, "hide_selectors", Json::array());
        if (!selectors.is_array())
            throw JsonShapeError("unexpected reply: \"hide_selectors\" must be a list");
        for (const Json &selector : selectors) {
            // One bad entry discards every rule. For example, ["a", 1] throws at the 1, and the
            // answer is nothing, not just "a".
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
            // Each rule is kept as its JSON object, unchecked inside.
            rules.styleRules.push_back(rule);
        }
        co_return rules;
    } catch (const std::exception &error) {
        debugPrint(QStringLiteral("Error fetching WebView style rules: ") + describe(error));
        co_return std::nullopt;
    }
}

QCoro::Task<NotificationsResult> SettingsApiCalls::getNotifications()
{
    const std::optional<QString> token = co_await m_session.getToken();
    if (!token)
        co_return NotificationsResult{};
    try {
        auto sending = m_endpoint.http().send(m_endpoint.request(QStringLiteral("/notifications"), token),
                                              "GET", {}, m_endpoint.timeouts().notifications);
        const HttpReply reply = co_await sending;
        const Json data = BackendHttp::decode(reply.body);
        if (!succeeded(reply, data))
            co_return NotificationsResult{};
        // The success flag is true; items defaults to an empty array and is not checked to be a
        // list, and unread_count defaults to 0.
        co_return NotificationsResult{true, valueOr(data, "items", Json::array()),
                                      valueOr(data, "unread_count", 0)};
    } catch (const std::exception &error) {
        debugPrint(QStringLiteral("Error fetching notifications: ") + describe(error));
        co_return NotificationsResult{};
    }
}

QCoro::Task<bool> SettingsApiCalls::markNotificationRead(qint64 id)
{
    const std::optional<QString> token = co_await m_session.getToken();
    if (!token)
        co_return false;
    try {
        auto sending = m_endpoint.http().send(
            m_endpoint.request(QStringLiteral("/notifications/%1/read").arg(id), token), "POST", {},
            m_endpoint.timeouts().markRead);
        const HttpReply reply = co_await sending;
        // Only 200 counts, and the body is neither read nor decoded, so a 204 reply answers false.
        co_return reply.status == 200;
    } catch (const std::exception &error) {
        debugPrint(QStringLiteral("Error marking notification read: ") + describe(error));
        co_return false;
    }
}

QCoro::Task<bool> SettingsApiCalls::markAllNotificationsRead()
{
    const std::optional<QString> token = co_await m_session.getToken();
    if (!token)
        co_return false;
    try {
        auto sending =
            m_endpoint.http().send(m_endpoint.request(QStringLiteral("/notifications/read-all"), token),
                                   "POST", {}, m_endpoint.timeouts().markRead);
        const HttpReply reply = co_await sending;
        co_return reply.status == 200;
    } catch (const std::exception &error) {
        debugPrint(QStringLiteral("Error marking all notifications read: ") + describe(error));
        co_return false;
    }
}

} // namespace tamsu
