#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>

namespace tamsu {

class Clock;

// The launch screen's waits: the least time it is shown, and how long it gives the session
// check and the home data.
struct SplashTimings {
    std::chrono::milliseconds minimumShown{3000};
    std::chrono::milliseconds sessionCheck{5000};
    std::chrono::milliseconds homeData{5000};
};

// The launch screen's decision road: where the user goes once the title card has been shown
// (home with a name, or sign-in), from the stored session and the backend's answers. Destroying
// the controller (the screen going away) ends the road without a navigation.
class SplashController : public QObject {
    Q_OBJECT
public:
    // On the system clock with the real waits.
    explicit SplashController(QObject *parent = nullptr);
    SplashController(Clock &clock, SplashTimings timings, QObject *parent = nullptr);

    // Starts reading the version and the decision road; neither waits for the other.
    void start();

    // "v" + version + " (" + build number + ")" once the platform has answered; empty before.
    const QString &versionLabel() const { return m_versionLabel; }

Q_SIGNALS:
    void versionLabelChanged();
    // Replace the launch screen by the home screen for this name (a 300 ms fade).
    void navigateToHome(const QString &name);
    // Replace the launch screen by the sign-in screen: at the phone-number step with a 300 ms
    // fade, or at the username step with the platform's default transition.
    void navigateToSignIn(bool startAtUsername);

private:
    QCoro::Task<void> readVersion();
    QCoro::Task<void> checkSessionAndNavigate();
    void goHome(const QString &name);
    void goToLogin();

    Clock &m_clock;
    SplashTimings m_timings;
    QString m_versionLabel;
    bool m_started = false;
};

} // namespace tamsu
