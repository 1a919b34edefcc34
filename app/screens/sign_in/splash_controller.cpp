/*
 * Decides where the app goes after the launch screen: it waits the minimum display time, reads the
 * stored token and user record, then tries an auto-login, or checks the session and refreshes the
 * home data under time-outs, falling back to the cached record. Each step is a coroutine await,
 * and a QPointer to the controller is checked after the waits, so a destroyed controller ends the
 * road without emitting. Otherwise the road ends in a call to goHome or goToLogin, which emit the
 * navigation signals.
 */
#include "screens/sign_in/splash_controller.h"

#include "models/json_value.h"
#include "platform/debug_log.h"
#include "platform/package_info.h"
#include "services/api_service.h"
#include "services/backend_http.h"
#include "utils/clock.h"
#include "utils/with_timeout.h"

#include <QPointer>

namespace tamsu {

namespace {

void log(const QString &line)
{
    debugPrint(QStringLiteral("SplashScreen - ") + line);
}

// The stored record: exactly the user's name and e-mail.
Json userRecord(const User &user)
{
    // The e-mail becomes JSON null when the user has none.
    return Json{{"name", json::toStdString(user.name())},
                {"email", user.email() ? Json(json::toStdString(*user.email())) : Json(nullptr)}};
}

} // namespace

SplashController::SplashController(QObject *parent)
    : SplashController(Clock::system(), SplashTimings{}, parent)
{
}

SplashController::SplashController(Clock &clock, SplashTimings timings, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_timings(timings)
{
}

void SplashController::start()
{
    // Only the first call starts anything; later calls return at once.
    if (std::exchange(m_started, true))
        return;
    // Neither task is awaited, so the version label may arrive before or after navigation.
    readVersion();
    checkSessionAndNavigate();
}

QCoro::Task<void> SplashController::readVersion()
{
    QPointer self(this);
    const PackageInfo info = co_await PackageInfoSource::instance().packageInfo();
    // The controller may have been destroyed while the platform answered; then neither the label
    // nor the signal is set.
    if (!self)
        co_return;
    m_versionLabel = QStringLiteral("v%1 (%2)").arg(info.version, info.buildNumber);
    Q_EMIT versionLabelChanged();
}

QCoro::Task<void> SplashController::checkSessionAndNavigate()
{
    QPointer self(this);
    // Held as locals: the road reads them after waits that may outlive the screen.
    Clock &clock = m_clock;
    const SplashTimings timings = m_timings;

    // When the wait reports false, the road ends without navigating.
    auto shown = sleepWhileAlive(this, clock, timings.minimumShown);
    if (!co_await shown)
        co_return;

    const std::optional<QString> token = co_await ApiService::getToken();
    // The user record is read once here; the fallback later uses this snapshot, not any record
    // saved in between.
    const std::optional<Json> userData = co_await ApiService::getUserData();
    log(QStringLiteral("Token: ") + (token ? QStringLiteral("exists") : QStringLiteral("null")));
    log(QStringLiteral("UserData: ") + (userData ? json::textForm(*userData) : QStringLiteral("null")));

    if (!token) {
        const SavedCredentials saved = co_await ApiService::getSavedCredentials();
        // Auto-login needs remember-me and a non-empty username and password; otherwise, or on a
        // failed login, the sign-in screen opens.
        if (saved.rememberMe && !saved.username.isEmpty() && !saved.password.isEmpty()) {
            log(QStringLiteral("Attempting auto-login with saved credentials"));
            const LoginResult result = co_await ApiService::login(saved.username, saved.password);
            if (!self)
                co_return;
            if (result.success && result.user) {
                auto saving = ApiService::setUserData(userRecord(*result.user));
                co_await saving;
                log(QStringLiteral("Auto-login successful for ") + result.user->name());
                if (self)
                    self->goHome(result.user->name());
                co_return;
            }
        }
        if (self)
            self->goToLogin();
        co_return;
    }

    auto checking = withTimeout(clock, ApiService::checkSession(), timings.sessionCheck);
    const std::optional<CheckSessionResult> check = co_await checking;
    if (!check)
        log(QStringLiteral("Session check timed out, using cached data"));
    // A time-out counts as a result that says only "success": true.
    log(QStringLiteral("Session check result: ") +
        (check ? check->toString() : QStringLiteral("{success: true}")));
    if (!self)
        co_return;
    // Only an explicit invalid-session answer clears the data; a time-out goes on as if the
    // session were valid.
    if (check && check->invalidSession) {
        log(QStringLiteral("Session invalid (multiple login detected), clearing data"));
        co_await ApiService::clearAllData();
        if (self)
            self->goToLogin();
        co_return;
    }

    const Json record = userData.value_or(Json::object());
    auto homeData = withTimeout(clock, ApiService::getHomeScreenData(), timings.homeData);
    const std::optional<HomeScreenDataResult> home = co_await homeData;
    // A full home reply refreshes the stored record and goes home with the server's name.
    if (home && home->success && home->user) {
        auto saving = ApiService::setUserData(userRecord(*home->user));
        co_await saving;
        if (self)
            self->goHome(home->user->name());
        co_return;
    }
    if (!home)
        log(QStringLiteral("Failed to refresh button visibility: no reply within ") +
            describeDuration(timings.homeData));
    if (!self)
        co_return;
    // With no home reply, an empty cached record leads to login; otherwise the record's name is
    // used, and a missing or null name becomes empty, which goHome sends to the username step.
    if (record.empty()) {
        log(QStringLiteral("No cached user data and API unreachable, routing to login"));
        goToLogin();
        co_return;
    }
    const Json &name = json::member(record, "name");
    const QString userName = name.is_null() ? QString() : json::textForm(name);
    log(QStringLiteral("Navigating to home: userName=") + userName);
    goHome(userName);
}

void SplashController::goHome(const QString &name)
{
    // A blank or whitespace-only name opens sign-in at the username step instead of home.
    if (name.trimmed().isEmpty()) {
        Q_EMIT navigateToSignIn(true);
        return;
    }
    Q_EMIT navigateToHome(name);
}

void SplashController::goToLogin()
{
    Q_EMIT navigateToSignIn(false);
}

} // namespace tamsu
