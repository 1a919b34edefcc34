/*
 * Declares the abstract backend client. Its methods cover local storage (token, user record, saved
 * credentials), the account calls, web-view settings and notifications. Every method except
 * baseUrl returns a coroutine task. The account calls match AccountApiCalls method for method,
 * with the same result types. ApiService::instance hands out an object of this type, and
 * setInstance accepts any implementation in its place.
 */
#pragma once

#include "services/api_results.h"

#include <QCoro/QCoroTask>

namespace tamsu {

// The backend client behind ApiService. No backend call throws: every failure comes back
// inside its result.
class ApiClient {
public:
    virtual ~ApiClient() = default;

    virtual QString baseUrl() const = 0;

    virtual QCoro::Task<std::optional<QString>> getToken() = 0;
    virtual QCoro::Task<> setToken(QString token) = 0;
    virtual QCoro::Task<> clearAllData() = 0;
    virtual QCoro::Task<> setUserData(Json record) = 0;
    virtual QCoro::Task<std::optional<Json>> getUserData() = 0;
    virtual QCoro::Task<SavedCredentials> getSavedCredentials() = 0;

    virtual QCoro::Task<LoginResult> login(QString emailOrUsername, QString password) = 0;
    virtual QCoro::Task<SendOtpResult> sendOtp(QString mobile) = 0;
    virtual QCoro::Task<LoginWithOtpResult> loginWithOtp(QString mobile, QString otp) = 0;
    virtual QCoro::Task<CheckSessionResult> checkSession() = 0;
    virtual QCoro::Task<HomeScreenDataResult> getHomeScreenData() = 0;
    virtual QCoro::Task<ProfileResult> getProfile() = 0;
    virtual QCoro::Task<UpdateProfileResult> updateProfile(QString firstName, ProfileUpdate update) = 0;
    virtual QCoro::Task<DeleteAccountResult> deleteAccount(QString confirmation) = 0;
    virtual QCoro::Task<LogoutResult> logout() = 0;

    virtual QCoro::Task<std::optional<AddressSetting>> getWebViewUrl() = 0;
    virtual QCoro::Task<std::optional<AddressSetting>> getGoogleLoginUrl() = 0;
    virtual QCoro::Task<std::optional<WebviewStyleRules>> getWebviewStyleRules() = 0;
    virtual QCoro::Task<NotificationsResult> getNotifications() = 0;
    virtual QCoro::Task<bool> markNotificationRead(qint64 id) = 0;
    virtual QCoro::Task<bool> markAllNotificationsRead() = 0;
};

} // namespace tamsu
