#pragma once

#include "models/user.h"
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <array>
#include <chrono>
#include <memory>
#include <optional>

namespace tamsu {

class Clock;

// The sign-in screen's waits.
struct SignInTimings {
    std::chrono::milliseconds resendTick{1000};
    std::chrono::milliseconds usernameFocusDelay{300};
    std::chrono::milliseconds otpRefocusDelay{420};
    std::chrono::milliseconds homeDataAfterUsername{8000};
};

// The state and the operations of the sign-in screen's three steps (mobile number, one-time
// code, username), without widgets: the views call the operations, show the state on every
// changed() and carry out the requests the signals make (focus moves, animations, snack bars,
// navigation). Destroying the controller (the screen going away) silences every answer and
// timer still pending.
class SignInController : public QObject {
    Q_OBJECT
public:
    enum class Step { input, otp, username };
    static constexpr int kCodeLength = 6;
    static constexpr int kResendSeconds = 30;
    static constexpr int kMobileLength = 10;
    static constexpr int kUsernameMinimum = 2;
    static constexpr int kUsernameMaximum = 50;

    // On the system clock with the real waits.
    explicit SignInController(bool startAtUsername, QObject *parent = nullptr);
    SignInController(bool startAtUsername, Clock &clock, SignInTimings timings, QObject *parent = nullptr);
    ~SignInController() override;

    bool startAtUsername() const { return m_startAtUsername; }
    Step step() const { return m_step; }
    bool loading() const { return m_loading; }
    bool verifying() const { return m_verifying; }
    int resendSeconds() const { return m_resendSeconds; }
    bool resending() const { return m_resending; }
    const std::optional<User> &pendingUser() const { return m_pendingUser; }

    // The texts of the fields, as the views edit them.
    const QString &mobileText() const { return m_mobileText; }
    void setMobileText(const QString &text);
    const QString &usernameText() const { return m_usernameText; }
    void setUsernameText(const QString &text);
    const QString &otpText(int index) const { return m_otpTexts.at(static_cast<size_t>(index)); }
    // The number as it is sent: the field's text, trimmed, without a country code.
    QString mobileNumber() const { return m_mobileText.trimmed(); }
    // The six code boxes joined in order.
    QString mobileOtpVal() const;

    // The operations behind the controls.
    void handleSendOtp();
    void onOtpInput(int index, const QString &text);
    void verifyMobileOtp();
    void resend();
    void saveUsername();
    void restartWithNewNumber();
    void changeNumber();

Q_SIGNALS:
    // The state changed: the views rebuild.
    void changed();
    void snackRequested(const QString &text, bool isError);
    void focusOtpBoxRequested(int index);
    void focusUsernameRequested();
    // The entrance animation plays again from its start.
    void entranceRequested();
    // The row of code boxes shakes.
    void shakeRequested();
    // Every page is replaced by the home screen for this name (a 400 ms fade).
    void homeRequested(const QString &name);
    // Every page is replaced by the launch screen, which decides again.
    void splashRequested();

private:
    QCoro::Task<void> sendOtp();
    QCoro::Task<void> verify();
    QCoro::Task<void> resendCode();
    // The first code box without a digit; the last box when all are filled.
    int firstEmptyOtpBox() const;
    QCoro::Task<void> save();
    QCoro::Task<void> restart();
    QCoro::Task<void> goHome(User user, QString name);
    QCoro::Task<void> requestFocusLater(std::chrono::milliseconds delay, int otpBox);
    void showUsernameStep();
    void startTimer();
    void tick();
    void snack(const QString &text, bool isError = false);
    void notify();

    const bool m_startAtUsername;
    Clock &m_clock;
    SignInTimings m_timings;
    Step m_step;
    bool m_loading = false;
    bool m_verifying = false;
    int m_resendSeconds = kResendSeconds;
    bool m_resending = false;
    std::optional<User> m_pendingUser;
    // The countdown's next tick (a Clock::Timer; dropping it cancels the tick).
    std::shared_ptr<void> m_resendTimer;
    QString m_mobileText;
    QString m_usernameText;
    std::array<QString, kCodeLength> m_otpTexts;
};

} // namespace tamsu
