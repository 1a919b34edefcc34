// Backend replies for every account, settings and notification call: the first byte picks
// the call and the reply's status, the rest is the body that the fake backend (on 127.0.0.1)
// answers with. A reply that is not what the call expects ends in the call's failure result
// with the client's own words, never an exception, a crash or a library's message.
#include "fuzz_support.h"
#include "support/api_fixture.h"

#include <functional>

using namespace tamsu;
using namespace tamsu::test;

namespace {

struct Call {
    QString path;
    // The result's message, when the call's result has one.
    std::function<QCoro::Task<std::optional<QString>>()> run;
};

template <typename Result> QCoro::Task<std::optional<QString>> messageOf(QCoro::Task<Result> task)
{
    const Result result = co_await std::move(task);
    co_return result.message;
}

template <typename Result> QCoro::Task<std::optional<QString>> nothing(QCoro::Task<Result> task)
{
    co_await std::move(task);
    co_return std::nullopt;
}

const std::vector<Call> &calls()
{
    static const QString mobile = QStringLiteral("9876543210");
    static const std::vector<Call> s_calls{
        {"/auth/send-otp", [] { return messageOf(ApiService::sendOtp(mobile)); }},
        {"/auth/login-with-otp",
         [] { return messageOf(ApiService::loginWithOtp(mobile, QStringLiteral("1234"))); }},
        {"/auth/login",
         [] { return messageOf(ApiService::login(QStringLiteral("asha"), QStringLiteral("pw"))); }},
        {"/auth/check-session", [] { return messageOf(ApiService::checkSession()); }},
        {"/homescreen", [] { return messageOf(ApiService::getHomeScreenData()); }},
        {"/auth/profile", [] { return messageOf(ApiService::getProfile()); }},
        {"/auth/profile", [] { return messageOf(ApiService::updateProfile(QStringLiteral("Asha"))); }},
        {"/auth/delete-account",
         [] { return messageOf(ApiService::deleteAccount(QStringLiteral("DELETE"))); }},
        {"/auth/logout", [] { return messageOf(ApiService::logout()); }},
        {"/settings/webview-url", [] { return nothing(ApiService::getWebViewUrl()); }},
        {"/settings/google-login-url", [] { return nothing(ApiService::getGoogleLoginUrl()); }},
        {"/settings/webview-style-rules", [] { return nothing(ApiService::getWebviewStyleRules()); }},
        {"/notifications", [] { return nothing(ApiService::getNotifications()); }},
        {"/notifications/1/read", [] { return nothing(ApiService::markNotificationRead(1)); }},
        {"/notifications/read-all", [] { return nothing(ApiService::markAllNotificationsRead()); }},
    };
    return s_calls;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    fuzz::ensureQuietApplication();
    const Call &call = calls()[data[0] % calls().size()];
    const int status = (data[0] / calls().size()) % 2 == 0 ? 200 : 500;

    const QByteArray body = fuzz::bytes(data + 1, size - 1);
    ApiFixture fixture;
    fuzz::answerWith(fixture, call.path, body, status);
    const std::optional<QString> message = QCoro::waitFor(call.run());
    // A reply may carry the words itself (as its "message"); they must not come from the library.
    fuzz::require(!message || !fuzz::showsLibraryText(*message, body), "no library message reaches the user");
    return 0;
}
