#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QNetworkCookie>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>

// After the coroutine library: moc cannot parse the standard concepts header
// when it comes first.
#include "utils/clock.h"

namespace tamsu {

class CookieSource;

// The home screen's state without widgets: the studio and Google sign-in addresses, whether the
// studio has been started and which of the two pages shows, the session checks with their
// "Session Expired" dialog (at most one per screen), the forced sign-out and the Google check on
// the shared cookie store. The screen shows the state on every changed() and carries out what
// the other signals ask. Destroying the controller (the screen going away) stops the periodic
// check and silences every answer still pending.
class HomeController : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds sessionCheckInterval{60000};
    enum Page { homePage = 0, studioPage = 1 };

    HomeController(QString name, Clock &clock, const CookieSource &cookies, QObject *parent = nullptr);
    ~HomeController() override;

    // The opening: seeds the profile with the name, checks the session now and every 60 s,
    // fetches both addresses, checks for a Google session and loads the profile.
    void start();

    const QString &name() const { return m_name; }
    bool studioStarted() const { return m_studioStarted; }
    int tabIndex() const { return m_tabIndex; }
    const QString &studioUrl() const { return m_studioUrl; }
    bool studioUrlFetched() const { return m_studioUrlFetched; }
    const QString &googleLoginUrl() const { return m_googleLoginUrl; }
    bool googleSignedIn() const { return m_googleSignedIn; }
    bool googleStatusChecked() const { return m_googleStatusChecked; }
    bool sessionDialogShown() const { return m_sessionDialogShown; }
    bool sessionTimerRunning() const { return m_sessionTimer != nullptr; }

    // Only the navigation's Create button depends on a Google session; Start never does.
    bool isStartButtonDisabled() const { return !m_googleSignedIn; }
    bool createEnabled() const { return !isStartButtonDisabled() && m_tabIndex != studioPage; }
    // The Google button shows once a check has finished without finding a Google session.
    bool showGoogleButton() const { return m_googleStatusChecked && !m_googleSignedIn; }
    // The address the Google button opens.
    QString googleButtonAddress() const;

    QCoro::Task<> checkSessionValidity();
    // Start (the card's button, the navigation's Create): opens the studio page after one more
    // session check, or asks for the "please wait" notice while there is no address.
    QCoro::Task<> openWebView();
    // Back to the home content (navigation Home, a back request on the studio page).
    void backToHome();
    // Reads the shared cookie store's copy, which answers at once.
    void checkGoogleLoginStatus();
    // The application came back to the foreground.
    void applicationResumed();
    // The dialog's "OK": clears the stored session, then asks for the sign-in screen.
    QCoro::Task<> forceLogout();

    // The web origin of Google's account sign-in pages.
    static QUrl googleAccountsOrigin();
    // One of the cookies is named exactly "SID", "SSID", "OSID" or "__Secure-3PSID".
    static bool hasGoogleSessionCookie(const QList<QNetworkCookie> &cookies);
    // The time-of-day line for an hour of the local time (0 to 23).
    static QString greetingForHour(int hour);
    static QString defaultExpiredMessage();

Q_SIGNALS:
    void changed();
    // Show the "Session Expired" dialog with this text; its "OK" calls forceLogout().
    void sessionExpired(const QString &message);
    // Show "Loading, please wait...": Start came before the studio's address.
    void loadingNotice();
    // The stored session is gone: open the sign-in screen in place of every page.
    void signedOut();

private:
    void startSessionCheckTimer();
    void armSessionTimer();
    void cancelSessionTimer();
    void showSessionExpired(const QString &message);
    QCoro::Task<> fetchWebViewUrl();
    QCoro::Task<> fetchGoogleLoginUrl();
    QCoro::Task<> loadProfileSnapshot();
    void notify();

    QString m_name;
    Clock &m_clock;
    const CookieSource &m_cookies;
    bool m_started = false;
    bool m_studioStarted = false;
    int m_tabIndex = homePage;
    std::unique_ptr<Clock::Timer> m_sessionTimer;
    bool m_sessionDialogShown = false;
    QString m_studioUrl;
    bool m_studioUrlFetched = false;
    QString m_googleLoginUrl;
    bool m_googleSignedIn = false;
    bool m_googleStatusChecked = false;
};

} // namespace tamsu
