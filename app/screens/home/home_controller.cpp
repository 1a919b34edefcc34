/*
 * Keeps the home screen's state and runs its network checks as QCoro coroutines. Each step that
 * changes what the screen shows ends with notify(), which emits changed() so the screen can
 * redraw. start() runs once and sets off the session check, the periodic timer, both address
 * fetches, the Google cookie check and the profile load; their answers may arrive in any order.
 * Every coroutine holds a QPointer to the controller and drops its answer if the controller was
 * destroyed during the wait. Once the expired-session flag is set, later session checks and
 * expired signals stop.
 */
#include "screens/home/home_controller.h"

#include "config/built_in_settings.h"
#include "models/profile_state.h"
#include "platform/debug_log.h"
#include "platform/phase_marks.h"
#include "platform/web/cookie_source.h"
#include "services/api_service.h"

#include <QPointer>

namespace tamsu {

namespace {

// Adds the screen's tag in front of each line before handing it to debugPrint.
void log(const QString &line)
{
    debugPrint(QStringLiteral("HomeScreen - ") + line);
}

// An absent result is logged as "null".
QString resultText(const std::optional<AddressSetting> &result)
{
    return result ? result->toString() : QStringLiteral("null");
}

} // namespace

// m_googleLoginUrl starts as the accounts origin, so the Google button has an address before
// fetchGoogleLoginUrl answers.
HomeController::HomeController(QString name, Clock &clock, const CookieSource &cookies, QObject *parent)
    : QObject(parent)
    , m_name(std::move(name))
    , m_clock(clock)
    , m_cookies(cookies)
    , m_googleLoginUrl(googleAccountsOrigin().toString())
{
}

HomeController::~HomeController() = default;

QUrl HomeController::googleAccountsOrigin()
{
    return QUrl(QStringLiteral("https://") + QLatin1String(builtin::kGoogleAccountsHost));
}

bool HomeController::hasGoogleSessionCookie(const QList<QNetworkCookie> &cookies)
{
    // Names are compared exactly and case-sensitively; the cookie's domain, path and expiry are
    // not looked at.
    static const QList<QByteArray> names{"SID", "SSID", "OSID", "__Secure-3PSID"};
    return std::any_of(cookies.begin(), cookies.end(),
                       [](const QNetworkCookie &cookie) { return names.contains(cookie.name()); });
}

// Boundaries: up to 11 gives morning, 12 to 16 gives afternoon, and 17 or later gives evening. For
// example, 16 reads GOOD AFTERNOON and 17 reads GOOD EVENING; a negative hour falls under morning.
QString HomeController::greetingForHour(int hour)
{
    if (hour < 12)
        return QStringLiteral("GOOD MORNING");
    if (hour < 17)
        return QStringLiteral("GOOD AFTERNOON");
    return QStringLiteral("GOOD EVENING");
}

QString HomeController::defaultExpiredMessage()
{
    return QStringLiteral("Your session has expired. You may have logged in from another device.");
}

QString HomeController::googleButtonAddress() const
{
    // Falls back to the origin when a fetched address turned out to be an empty string.
    return m_googleLoginUrl.isEmpty() ? googleAccountsOrigin().toString() : m_googleLoginUrl;
}

void HomeController::start()
{
    // std::exchange sets m_started and returns the old value, so a second call returns here and
    // nothing is started twice.
    if (std::exchange(m_started, true))
        return;
    ProfileState::seed(m_name);
    startSessionCheckTimer();
    fetchWebViewUrl();
    fetchGoogleLoginUrl();
    checkGoogleLoginStatus();
    loadProfileSnapshot();
}

void HomeController::notify()
{
    Q_EMIT changed();
}

void HomeController::startSessionCheckTimer()
{
    checkSessionValidity();
    armSessionTimer();
}

void HomeController::armSessionTimer()
{
    m_sessionTimer = m_clock.start(sessionCheckInterval, [this] {
        // The timer re-arms before the check runs, so a check that cancels it stays cancelled.
        armSessionTimer();
        checkSessionValidity();
    });
}

void HomeController::cancelSessionTimer()
{
    m_sessionTimer.reset();
}

QCoro::Task<> HomeController::checkSessionValidity()
{
    // Once the dialog is up, every later check, periodic or on resume, ends here without a
    // request.
    if (m_sessionDialogShown)
        co_return;
    QPointer self(this);
    auto call = ApiService::checkSession();
    const CheckSessionResult result = co_await call;
    if (!self)
        co_return;
    if (result.invalidSession) {
        // The timer stops before the dialog shows, so no periodic check follows an expired one.
        cancelSessionTimer();
        showSessionExpired(result.message);
    }
}

void HomeController::showSessionExpired(const QString &message)
{
    if (m_sessionDialogShown)
        return;
    m_sessionDialogShown = true;
    // An empty server message is replaced by the default text.
    Q_EMIT sessionExpired(message.isEmpty() ? defaultExpiredMessage() : message);
}

QCoro::Task<> HomeController::forceLogout()
{
    QPointer self(this);
    auto clear = ApiService::clearAllData();
    co_await clear;
    // signedOut follows whatever clearAllData returned; only the controller's destruction during
    // the wait suppresses it.
    if (self)
        Q_EMIT signedOut();
}

QCoro::Task<> HomeController::fetchWebViewUrl()
{
    QPointer self(this);
    auto call = ApiService::getWebViewUrl();
    const std::optional<AddressSetting> result = co_await call;
    log(QStringLiteral("Fetched WebView URL result: ") + resultText(result));
    if (!self)
        co_return;
    // A missing answer or url keeps the previous address but still marks the fetch as done, so
    // openWebView then shows the notice instead of waiting.
    if (result && result->url)
        m_studioUrl = *result->url;
    m_studioUrlFetched = true;
    notify();
}

QCoro::Task<> HomeController::fetchGoogleLoginUrl()
{
    QPointer self(this);
    auto call = ApiService::getGoogleLoginUrl();
    const std::optional<AddressSetting> result = co_await call;
    log(QStringLiteral("Fetched Google Login URL result: ") + resultText(result));
    // A failed fetch keeps the initial origin address and emits nothing.
    if (self && result && result->url) {
        m_googleLoginUrl = *result->url;
        notify();
    }
}

QCoro::Task<> HomeController::loadProfileSnapshot()
{
    QPointer self(this);
    auto call = ApiService::getProfile();
    const ProfileResult result = co_await call;
    if (!self || !result.success)
        co_return;
    const Json &data = result.data;
    // A missing or non-object "user" updates the profile from an empty object.
    const bool hasUser = data.is_object() && data.contains("user") && data["user"].is_object();
    ProfileState::updateFromUserJson(hasUser ? data["user"] : Json::object());
}

QCoro::Task<> HomeController::openWebView()
{
    // Start only asks for the notice in two cases: before the fetch has ended, or after it ended
    // without an address.
    if (!m_studioUrlFetched || m_studioUrl.isEmpty()) {
        Q_EMIT loadingNotice();
        co_return;
    }
    QPointer self(this);
    auto call = ApiService::checkSession();
    const CheckSessionResult result = co_await call;
    if (!self)
        co_return;
    if (result.invalidSession) {
        cancelSessionTimer();
        showSessionExpired(result.message);
        co_return;
    }
    markPhase("session checked");
    log(QStringLiteral("Opening WebView with URL: ") + m_studioUrl);
    // studioStarted makes the screen build the studio surface on the changed() that follows.
    m_studioStarted = true;
    m_tabIndex = studioPage;
    notify();
}

void HomeController::backToHome()
{
    m_tabIndex = homePage;
    notify();
    // Reads the cookie store again on every return to the home page, so the Google button follows
    // cookies set meanwhile.
    checkGoogleLoginStatus();
}

void HomeController::checkGoogleLoginStatus()
{
    // After the first call, showGoogleButton depends only on which cookies are present.
    const bool signedIn = hasGoogleSessionCookie(m_cookies.cookiesFor(googleAccountsOrigin()));
    m_googleSignedIn = signedIn;
    m_googleStatusChecked = true;
    debugPrint(QStringLiteral("Google Login Status: ") +
               (signedIn ? QStringLiteral("true") : QStringLiteral("false")));
    notify();
}

void HomeController::applicationResumed()
{
    // The session check's task is not awaited; it runs up to its first wait and finishes on its
    // own.
    checkSessionValidity();
    checkGoogleLoginStatus();
}

} // namespace tamsu
