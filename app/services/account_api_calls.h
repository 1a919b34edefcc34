#pragma once

#include "services/api_results.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace tamsu {

class ApiEndpoint;
class ApiSessionStore;

// The backend's account calls: signing in (password or one-time code), the session check, the
// home screen's data, the profile, deleting the account and signing out. A sign-in keeps the
// token it brings; deleting the account and signing out forget the session.
class AccountApiCalls {
public:
    AccountApiCalls(ApiEndpoint &endpoint, ApiSessionStore &session);

    QCoro::Task<LoginResult> login(QString emailOrUsername, QString password);
    QCoro::Task<SendOtpResult> sendOtp(QString mobile);
    QCoro::Task<LoginWithOtpResult> loginWithOtp(QString mobile, QString otp);
    QCoro::Task<CheckSessionResult> checkSession();
    QCoro::Task<HomeScreenDataResult> getHomeScreenData();
    QCoro::Task<ProfileResult> getProfile();
    QCoro::Task<UpdateProfileResult> updateProfile(QString firstName, ProfileUpdate update);
    QCoro::Task<DeleteAccountResult> deleteAccount(QString confirmation);
    QCoro::Task<LogoutResult> logout();

private:
    ApiEndpoint &m_endpoint;
    ApiSessionStore &m_session;
};

} // namespace tamsu
