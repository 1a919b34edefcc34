/*
 * Builds the HTTPS backend client from its parts and forwards the account calls to them. The
 * header declares m_http, m_endpoint, m_session, m_account and m_settings in that order, so each
 * constructor below receives members that already exist.
 */
#include "services/http_api_client.h"

#include "config/built_in_settings.h"

namespace tamsu {

// Delegates with the built-in origin and the default ApiTimeouts.
HttpApiClient::HttpApiClient()
    : HttpApiClient(QString::fromUtf8(builtin::kBackendOrigin))
{
}

HttpApiClient::HttpApiClient(const QString &origin, ApiTimeouts timeouts)
    : m_http(timeouts.call)
    , m_endpoint(m_http, origin + QStringLiteral("/api"), timeouts)
    , m_account(m_endpoint, m_session)
    , m_settings(m_endpoint, m_session)
{
}

HttpApiClient::~HttpApiClient()
{
    // Here every member is still alive for the calls that go on to their ends.
    m_http.close();
}

QCoro::Task<LoginResult> HttpApiClient::login(QString emailOrUsername, QString password)
{
    return m_account.login(std::move(emailOrUsername), std::move(password));
}

QCoro::Task<SendOtpResult> HttpApiClient::sendOtp(QString mobile)
{
    return m_account.sendOtp(std::move(mobile));
}

QCoro::Task<LoginWithOtpResult> HttpApiClient::loginWithOtp(QString mobile, QString otp)
{
    return m_account.loginWithOtp(std::move(mobile), std::move(otp));
}

QCoro::Task<UpdateProfileResult> HttpApiClient::updateProfile(QString firstName, ProfileUpdate update)
{
    return m_account.updateProfile(std::move(firstName), std::move(update));
}

QCoro::Task<DeleteAccountResult> HttpApiClient::deleteAccount(QString confirmation)
{
    return m_account.deleteAccount(std::move(confirmation));
}

} // namespace tamsu
