#pragma once

#include "services/account_api_calls.h"
#include "services/api_client.h"
#include "services/api_endpoint.h"
#include "services/api_session_store.h"
#include "services/backend_http.h"
#include "services/settings_api_calls.h"

namespace tamsu {

// The backend client over HTTPS: the session in the secure and preference stores, one request
// per call, every failure turned into the call's failure result. The session, the account calls
// and the settings and notification calls are parts of their own; this client joins them.
class HttpApiClient : public ApiClient {
public:
    // The built-in backend origin; tests give a local one (and shorter time-outs).
    HttpApiClient();
    explicit HttpApiClient(const QString &origin, ApiTimeouts timeouts = {});
    // Calls still waiting for the backend end with their failure results.
    ~HttpApiClient() override;

    QString baseUrl() const override { return m_endpoint.baseUrl(); }

    QCoro::Task<std::optional<QString>> getToken() override { return m_session.getToken(); }
    QCoro::Task<> setToken(QString token) override { return m_session.setToken(std::move(token)); }
    QCoro::Task<> clearAllData() override { return m_session.clearAllData(); }
    QCoro::Task<> setUserData(Json record) override { return m_session.setUserData(std::move(record)); }
    QCoro::Task<std::optional<Json>> getUserData() override { return m_session.getUserData(); }
    QCoro::Task<SavedCredentials> getSavedCredentials() override { return m_session.getSavedCredentials(); }

    QCoro::Task<LoginResult> login(QString emailOrUsername, QString password) override;
    QCoro::Task<SendOtpResult> sendOtp(QString mobile) override;
    QCoro::Task<LoginWithOtpResult> loginWithOtp(QString mobile, QString otp) override;
    QCoro::Task<CheckSessionResult> checkSession() override { return m_account.checkSession(); }
    QCoro::Task<HomeScreenDataResult> getHomeScreenData() override { return m_account.getHomeScreenData(); }
    QCoro::Task<ProfileResult> getProfile() override { return m_account.getProfile(); }
    QCoro::Task<UpdateProfileResult> updateProfile(QString firstName, ProfileUpdate update) override;
    QCoro::Task<DeleteAccountResult> deleteAccount(QString confirmation) override;
    QCoro::Task<LogoutResult> logout() override { return m_account.logout(); }

    QCoro::Task<std::optional<AddressSetting>> getWebViewUrl() override { return m_settings.getWebViewUrl(); }
    QCoro::Task<std::optional<AddressSetting>> getGoogleLoginUrl() override
    {
        return m_settings.getGoogleLoginUrl();
    }
    QCoro::Task<std::optional<WebviewStyleRules>> getWebviewStyleRules() override
    {
        return m_settings.getWebviewStyleRules();
    }
    QCoro::Task<NotificationsResult> getNotifications() override { return m_settings.getNotifications(); }
    QCoro::Task<bool> markNotificationRead(qint64 id) override { return m_settings.markNotificationRead(id); }
    QCoro::Task<bool> markAllNotificationsRead() override { return m_settings.markAllNotificationsRead(); }

private:
    BackendHttp m_http;
    ApiEndpoint m_endpoint;
    ApiSessionStore m_session;
    AccountApiCalls m_account;
    SettingsApiCalls m_settings;
};

} // namespace tamsu
