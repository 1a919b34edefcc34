#pragma once

#include "models/json_value.h"
#include "models/user.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace tamsu {

// One result type per backend call. The comments name the backend's keys (snake_case where a
// value is passed through) and the client's own keys (camelCase). A key that a call's outcome
// does not carry keeps its default here: false, the empty text, none or JSON null.

// login: "success", "message" (on failure), "user" and "data" (the whole reply, on success).
struct LoginResult {
    bool success = false;
    QString message{};
    std::optional<User> user{};
    Json data{};
};

// sendOtp: "success", "message"; on success "email_otp_sent", "debug_mobile_otp",
// "debug_email_otp"; on failure "notRegistered" and "errors".
struct SendOtpResult {
    bool success = false;
    QString message{};
    Json emailOtpSent{};
    Json debugMobileOtp{};
    Json debugEmailOtp{};
    bool notRegistered = false;
    Json errors{};
};

// loginWithOtp: "success", "message" (on failure), "notRegistered"; on success "user",
// "mobile", "isVerified", "emailVerifiedAt" and "data" (the whole reply).
struct LoginWithOtpResult {
    bool success = false;
    QString message{};
    bool notRegistered = false;
    std::optional<User> user{};
    QString mobile{};
    bool isVerified = false;
    std::optional<QString> emailVerifiedAt{};
    Json data{};
};

// checkSession: "success", "invalidSession", "message".
struct CheckSessionResult {
    bool success = false;
    bool invalidSession = false;
    QString message{};

    // "{success: …, invalidSession: …, message: …}", as the result reads in a log line.
    QString toString() const;
};

// getHomeScreenData: "success", "message" (on failure), "user" (on success).
struct HomeScreenDataResult {
    bool success = false;
    QString message{};
    std::optional<User> user{};
};

// getProfile: "success", "message" (on failure), "data" (the reply's "data", on success).
struct ProfileResult {
    bool success = false;
    QString message{};
    Json data{};
};

// updateProfile: "success", "message", "data" (on success), "errors" (on failure).
struct UpdateProfileResult {
    bool success = false;
    QString message{};
    Json data{};
    Json errors{};
};

// deleteAccount: "success", "message", "errors" (on failure).
struct DeleteAccountResult {
    bool success = false;
    QString message{};
    Json errors{};
};

// logout: "success" (always true), "message".
struct LogoutResult {
    bool success = false;
    QString message{};
};

// getSavedCredentials: "rememberMe", "username", "password".
struct SavedCredentials {
    bool rememberMe = false;
    QString username{};
    QString password{};
};

// getWebViewUrl and getGoogleLoginUrl: "url" (text or null), "show_home_btn_webview" and
// "show_home_btn_google" (the reply's values, true when absent or null).
struct AddressSetting {
    std::optional<QString> url{};
    Json showHomeBtnWebview = true;
    Json showHomeBtnGoogle = true;

    // "{url: …, show_home_btn_webview: …, show_home_btn_google: …}", as the result reads in a log
    // line.
    QString toString() const;
};

// getWebviewStyleRules: "hide_selectors" and "style_rules" (each element as the backend sent it).
struct WebviewStyleRules {
    QStringList hideSelectors{};
    std::vector<Json> styleRules{};
};

// getNotifications: "success", "items" (the reply's value), "unread_count" (the reply's value).
struct NotificationsResult {
    bool success = false;
    Json items = Json::array();
    Json unreadCount = 0;
};

// The optional arguments of updateProfile.
struct ProfileUpdate {
    std::optional<QString> lastName = std::nullopt;
    std::optional<QString> photoFile = std::nullopt; // path of the photo to upload
    bool removePhoto = false;
};

} // namespace tamsu
