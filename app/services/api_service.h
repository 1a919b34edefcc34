/*
 * A static front door to one process-wide ApiClient, which cannot be instantiated. Every wrapper
 * calls instance() afresh, moves its arguments into the same-named client method and returns that
 * method's task unchanged, so the caller awaits the client's own coroutine. A client installed
 * through setInstance therefore serves calls made afterwards, while tasks already returned stay
 * tied to the client that produced them. No wrapper adds logic, retries or error handling of its
 * own: failure results come from the client.
 */
#pragma once

#include "services/api_client.h"

namespace tamsu {

// The application's one way to the backend: static calls on one process-wide client, which
// tests may replace.
class ApiService {
public:
    // Deleted so that the class is used only through its static members.
    ApiService() = delete;

    // The process-wide client (the built-in backend unless a test replaced it).
    static ApiClient &instance();
    // Replaces the client (tests); null restores the built-in one. Not owned.
    static void setInstance(ApiClient *client);

    // Read from the current client at each call and never stored here, so a replaced client's
    // address shows at once.
    static QString baseUrl() { return instance().baseUrl(); }

    static QCoro::Task<std::optional<QString>> getToken() { return instance().getToken(); }
    static QCoro::Task<> setToken(QString token) { return instance().setToken(std::move(token)); }
    static QCoro::Task<> clearAllData() { return instance().clearAllData(); }
    static QCoro::Task<> setUserData(Json record) { return instance().setUserData(std::move(record)); }
    static QCoro::Task<std::optional<Json>> getUserData() { return instance().getUserData(); }
    static QCoro::Task<SavedCredentials> getSavedCredentials() { return instance().getSavedCredentials(); }

    static QCoro::Task<LoginResult> login(QString emailOrUsername, QString password)
    {
        return instance().login(std::move(emailOrUsername), std::move(password));
    }
    static QCoro::Task<SendOtpResult> sendOtp(QString mobile)
    {
        return instance().sendOtp(std::move(mobile));
    }
    static QCoro::Task<LoginWithOtpResult> loginWithOtp(QString mobile, QString otp)
    {
        return instance().loginWithOtp(std::move(mobile), std::move(otp));
    }
    static QCoro::Task<CheckSessionResult> checkSession() { return instance().checkSession(); }
    static QCoro::Task<HomeScreenDataResult> getHomeScreenData() { return instance().getHomeScreenData(); }
    static QCoro::Task<ProfileResult> getProfile() { return instance().getProfile(); }
    // The empty ProfileUpdate by default lets a caller change the first name alone; the client
    // receives it as given.
    static QCoro::Task<UpdateProfileResult> updateProfile(QString firstName, ProfileUpdate update = {})
    {
        return instance().updateProfile(std::move(firstName), std::move(update));
    }
    static QCoro::Task<DeleteAccountResult> deleteAccount(QString confirmation)
    {
        return instance().deleteAccount(std::move(confirmation));
    }
    static QCoro::Task<LogoutResult> logout() { return instance().logout(); }

    // Empty optionals here mean the client had no setting to give, whatever the reason.
    static QCoro::Task<std::optional<AddressSetting>> getWebViewUrl() { return instance().getWebViewUrl(); }
    static QCoro::Task<std::optional<AddressSetting>> getGoogleLoginUrl()
    {
        return instance().getGoogleLoginUrl();
    }
    static QCoro::Task<std::optional<WebviewStyleRules>> getWebviewStyleRules()
    {
        return instance().getWebviewStyleRules();
    }
    static QCoro::Task<NotificationsResult> getNotifications() { return instance().getNotifications(); }
    static QCoro::Task<bool> markNotificationRead(qint64 id) { return instance().markNotificationRead(id); }
    static QCoro::Task<bool> markAllNotificationsRead() { return instance().markAllNotificationsRead(); }
};

} // namespace tamsu
