#pragma once

#include "services/api_client.h"
#include "services/backend_http.h"

#include <QNetworkAccessManager>

#include <chrono>

namespace tamsu {

// How long the calls wait for their whole reply. Three calls have a time-out of their own; every
// other call ends by `call` at the latest (well past the longest wait a screen puts on one, so a
// live backend never meets it), and a profile save with its photo by `upload`.
struct ApiTimeouts {
    std::chrono::milliseconds styleRules{10000};
    std::chrono::milliseconds notifications{10000};
    std::chrono::milliseconds markRead{8000};
    std::chrono::milliseconds call{30000};
    std::chrono::milliseconds upload{120000};
};

// The backend client over HTTPS: the session in the secure and preference stores, one request
// per call, every failure turned into the call's failure result.
class HttpApiClient : public ApiClient {
public:
    // The built-in backend origin; tests give a local one (and shorter time-outs).
    HttpApiClient();
    explicit HttpApiClient(const QString &origin, ApiTimeouts timeouts = {});
    // Calls still waiting for the backend end with their failure results.
    ~HttpApiClient() override;

    QString baseUrl() const override { return m_baseUrl; }

    QCoro::Task<std::optional<QString>> getToken() override;
    QCoro::Task<> setToken(QString token) override;
    QCoro::Task<> clearAllData() override;
    QCoro::Task<> setUserData(Json record) override;
    QCoro::Task<std::optional<Json>> getUserData() override;
    QCoro::Task<SavedCredentials> getSavedCredentials() override;

    QCoro::Task<LoginResult> login(QString emailOrUsername, QString password) override;
    QCoro::Task<SendOtpResult> sendOtp(QString mobile) override;
    QCoro::Task<LoginWithOtpResult> loginWithOtp(QString mobile, QString otp) override;
    QCoro::Task<CheckSessionResult> checkSession() override;
    QCoro::Task<HomeScreenDataResult> getHomeScreenData() override;
    QCoro::Task<ProfileResult> getProfile() override;
    QCoro::Task<UpdateProfileResult> updateProfile(QString firstName, ProfileUpdate update) override;
    QCoro::Task<DeleteAccountResult> deleteAccount(QString confirmation) override;
    QCoro::Task<LogoutResult> logout() override;

    QCoro::Task<std::optional<AddressSetting>> getWebViewUrl() override;
    QCoro::Task<std::optional<AddressSetting>> getGoogleLoginUrl() override;
    QCoro::Task<std::optional<WebviewStyleRules>> getWebviewStyleRules() override;
    QCoro::Task<NotificationsResult> getNotifications() override;
    QCoro::Task<bool> markNotificationRead(qint64 id) override;
    QCoro::Task<bool> markAllNotificationsRead() override;

private:
    enum class ContentType { Json, Unset };
    QNetworkRequest request(const QString &path, const std::optional<QString> &token,
                            ContentType contentType = ContentType::Json) const;

    QNetworkAccessManager m_network;
    BackendHttp m_http;
    QString m_baseUrl;
    ApiTimeouts m_timeouts;
    std::optional<QString> m_tokenCache;
    // Counts token writes and clears, so a slow store read cannot bring back a replaced token.
    quint64 m_tokenGeneration = 0;
};

} // namespace tamsu
