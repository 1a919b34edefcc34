/*
 * Drives the three sign-in steps: send a code to the mobile number, verify the six-digit code,
 * and, when the account has no name, save a username before leaving for the home or launch screen.
 * Each backend call runs as a detached coroutine guarded by a QPointer, so a controller destroyed
 * mid-request stops before touching its members. m_loading marks a call in flight, and the entry
 * points that check it ignore repeats. The resend countdown is a chain of timers from m_clock,
 * each tick scheduling the next. All waits come from SignInTimings.
 */
#include "screens/sign_in/sign_in_controller.h"

#include "services/api_service.h"
#include "utils/clock.h"
#include "utils/with_timeout.h"

#include <QPointer>

namespace tamsu {

namespace {

// Lies outside the box indices 0..5, so requestFocusLater focuses the username field instead of a
// code box.
constexpr int kUsernameFocus = -1;

// The stored user record: the name, plus the e-mail, or JSON null when there is none.
Json userRecord(const QString &name, const std::optional<QString> &email)
{
    return Json{{"name", json::toStdString(name)},
                {"email", email ? Json(json::toStdString(*email)) : Json(nullptr)}};
}

} // namespace

SignInController::SignInController(bool startAtUsername, QObject *parent)
    : SignInController(startAtUsername, Clock::system(), SignInTimings{}, parent)
{
}

SignInController::SignInController(bool startAtUsername, Clock &clock, SignInTimings timings, QObject *parent)
    : QObject(parent)
    , m_startAtUsername(startAtUsername)
    , m_clock(clock)
    , m_timings(timings)
    , m_step(startAtUsername ? Step::username : Step::input)
{
}

SignInController::~SignInController() = default;

void SignInController::setMobileText(const QString &text)
{
    if (text == m_mobileText)
        return;
    m_mobileText = text;
    notify();
}

void SignInController::setUsernameText(const QString &text)
{
    if (text == m_usernameText)
        return;
    m_usernameText = text;
    notify();
}

QString SignInController::mobileOtpVal() const
{
    // Empty boxes add nothing to the joined code; verifyMobileOtp relies on this, treating a code
    // shorter than kCodeLength as incomplete.
    QString joined;
    for (const QString &box : m_otpTexts)
        joined += box;
    return joined;
}

void SignInController::notify()
{
    Q_EMIT changed();
}

void SignInController::snack(const QString &text, bool isError)
{
    Q_EMIT snackRequested(text, isError);
}

// ---- the number ----

void SignInController::handleSendOtp()
{
    if (m_loading)
        return;
    // Only the length of the trimmed text is checked, not its characters: 9 characters get the
    // error, while 10 or more pass.
    if (mobileNumber().size() < kMobileLength) {
        snack(QStringLiteral("Please enter a valid 10-digit mobile number"), true);
        return;
    }
    sendOtp();
}

QCoro::Task<void> SignInController::sendOtp()
{
    QPointer self(this);
    m_loading = true;
    notify();
    auto sending = ApiService::sendOtp(mobileNumber());
    const SendOtpResult result = co_await sending;
    if (!self)
        co_return;
    m_loading = false;
    notify();
    if (result.success) {
        // On success the step moves to the code, the countdown restarts at kResendSeconds and the
        // entrance animation replays. On failure the step stays on the number.
        m_step = Step::otp;
        notify();
        startTimer();
        Q_EMIT entranceRequested();
        co_return;
    }
    snack(result.message.isEmpty() ? QStringLiteral("Failed to send OTP") : result.message, true);
}

// ---- the code ----

void SignInController::onOtpInput(int index, const QString &text)
{
    // Indices outside 0..5 are dropped before at() could throw.
    if (index < 0 || index >= kCodeLength)
        return;
    m_otpTexts.at(static_cast<size_t>(index)) = text;
    // Typing moves focus to the next box and clearing moves it back. For example, a digit in box 2
    // focuses box 3, and emptying box 2 focuses box 1. Box 5 keeps focus when filled, and box 0
    // keeps it when emptied.
    if (!text.isEmpty()) {
        if (index < kCodeLength - 1)
            Q_EMIT focusOtpBoxRequested(index + 1);
        const bool complete = std::all_of(m_otpTexts.cbegin(), m_otpTexts.cend(),
                                          [](const QString &box) { return !box.isEmpty(); });
        // Filling the last empty box, in any order, starts verification at once.
        if (complete)
            verifyMobileOtp();
    } else if (index > 0) {
        Q_EMIT focusOtpBoxRequested(index - 1);
    }
    notify();
}

void SignInController::verifyMobileOtp()
{
    // Refuses an incomplete code, a second verification, or verifying while a send is running.
    if (mobileOtpVal().size() < kCodeLength || m_verifying || m_loading)
        return;
    verify();
}

QCoro::Task<void> SignInController::verify()
{
    QPointer self(this);
    m_verifying = true;
    m_loading = true;
    notify();
    auto loggingIn = ApiService::loginWithOtp(mobileNumber(), mobileOtpVal());
    const LoginWithOtpResult result = co_await loggingIn;
    if (!self)
        co_return;
    m_verifying = false;
    m_loading = false;
    notify();
    // Both success and a user are required. A user with a non-blank name goes home directly;
    // otherwise the user is kept for the username step.
    if (result.success && result.user) {
        const User user = *result.user;
        if (!user.name().trimmed().isEmpty()) {
            auto goingHome = goHome(user, user.name());
            co_await goingHome;
            co_return;
        }
        m_pendingUser = user;
        showUsernameStep();
        co_return;
    }
    // A rejected code clears all six boxes, shakes the row, and after otpRefocusDelay focuses box
    // 0.
    snack(result.message.isEmpty() ? QStringLiteral("Invalid OTP") : result.message, true);
    for (QString &box : m_otpTexts)
        box.clear();
    notify();
    Q_EMIT shakeRequested();
    co_await requestFocusLater(m_timings.otpRefocusDelay, 0);
}

QCoro::Task<void> SignInController::requestFocusLater(std::chrono::milliseconds delay, int otpBox)
{
    auto wait = sleepWhileAlive(this, m_clock, delay);
    // When the wait returns false, nothing is focused.
    if (!co_await wait)
        co_return;
    if (otpBox == kUsernameFocus)
        Q_EMIT focusUsernameRequested();
    else
        Q_EMIT focusOtpBoxRequested(otpBox);
}

void SignInController::changeNumber()
{
    // Only the step changes; the typed number, the code boxes and the countdown are kept.
    m_step = Step::input;
    notify();
}

// ---- the countdown and resending ----

void SignInController::resend()
{
    // Refused while the countdown still shows a second or more, or while a resend is in flight.
    if (m_resendSeconds >= 1 || m_resending)
        return;
    resendCode();
}

QCoro::Task<void> SignInController::resendCode()
{
    QPointer self(this);
    m_resending = true;
    notify();
    // The resend link hides now; the digits typed next belong in the code boxes.
    Q_EMIT focusOtpBoxRequested(firstEmptyOtpBox());
    auto sending = ApiService::sendOtp(mobileNumber());
    const SendOtpResult result = co_await sending;
    if (!self)
        co_return;
    m_resending = false;
    notify();
    if (result.success) {
        // A successful resend restarts the countdown. A failure leaves it at 0, so resending stays
        // available.
        startTimer();
        snack(QStringLiteral("OTP resent"));
        co_return;
    }
    snack(result.message.isEmpty() ? QStringLiteral("Resend failed") : result.message, true);
}

int SignInController::firstEmptyOtpBox() const
{
    const auto empty = std::find_if(m_otpTexts.cbegin(), m_otpTexts.cend(),
                                    [](const QString &box) { return box.isEmpty(); });
    // Example: boxes "1","2","","4","","" give 2, and six filled boxes give 5.
    return empty == m_otpTexts.cend() ? kCodeLength - 1 : int(empty - m_otpTexts.cbegin());
}

void SignInController::startTimer()
{
    // Dropping the old timer cancels its pending tick, so two countdowns never run at once.
    m_resendTimer.reset();
    m_resendSeconds = kResendSeconds;
    notify();
    m_resendTimer = std::shared_ptr<Clock::Timer>(m_clock.start(m_timings.resendTick, [this] { tick(); }));
}

void SignInController::tick()
{
    // Starting at 30, each resendTick lowers the count by one. The tick that finds 0 drops the
    // timer and schedules nothing more, so 30 ticks reach 0 and the 31st ends the chain.
    if (m_resendSeconds == 0) {
        m_resendTimer.reset();
        return;
    }
    --m_resendSeconds;
    notify();
    m_resendTimer = std::shared_ptr<Clock::Timer>(m_clock.start(m_timings.resendTick, [this] { tick(); }));
}

// ---- the username ----

void SignInController::showUsernameStep()
{
    m_step = Step::username;
    notify();
    Q_EMIT entranceRequested();
    // The returned task is discarded; the focus request arrives after usernameFocusDelay while the
    // controller is alive.
    requestFocusLater(m_timings.usernameFocusDelay, kUsernameFocus);
}

void SignInController::saveUsername()
{
    if (m_loading)
        return;
    // Lengths count UTF-16 code units, as QString does.
    const QString username = m_usernameText.trimmed();
    // Example: " a " trims to "a", size 1, below kUsernameMinimum; 51 code units exceed
    // kUsernameMaximum.
    if (username.size() < kUsernameMinimum) {
        snack(QStringLiteral("Please enter a username (at least 2 characters)"), true);
        return;
    }
    if (username.size() > kUsernameMaximum) {
        snack(QStringLiteral("Please keep the username under 50 characters"), true);
        return;
    }
    save();
}

QCoro::Task<void> SignInController::save()
{
    QPointer self(this);
    Clock &clock = m_clock;
    const auto homeDataLimit = m_timings.homeDataAfterUsername;
    const QString username = m_usernameText.trimmed();
    m_loading = true;
    notify();
    const UpdateProfileResult result = co_await ApiService::updateProfile(username);
    if (!self)
        co_return;
    if (!result.success) {
        m_loading = false;
        notify();
        snack(result.message.isEmpty() ? QStringLiteral("Couldn't save the username. Try again.")
                                       : result.message,
              true);
        co_return;
    }
    // The home data's user, when it arrives within homeDataLimit with success, replaces the user
    // kept from verification; otherwise m_pendingUser is used.
    std::optional<User> user = m_pendingUser;
    auto homeData = withTimeout(clock, ApiService::getHomeScreenData(), homeDataLimit);
    const auto home = co_await homeData;
    if (home && home->success && home->user)
        user = home->user;
    // The lines since the last check use only locals, so this check can wait until after the home
    // data.
    if (!self)
        co_return;
    m_loading = false;
    notify();
    if (user) {
        co_await goHome(*user, username);
        co_return;
    }
    // With no user at all, the name is merged into the stored user data (an empty object when none
    // is read), and the launch screen decides again.
    Json record = (co_await ApiService::getUserData()).value_or(Json::object());
    record["name"] = json::toStdString(username);
    co_await ApiService::setUserData(record);
    if (self)
        Q_EMIT self->splashRequested();
}

QCoro::Task<void> SignInController::goHome(User user, QString name)
{
    QPointer self(this);
    // homeRequested is emitted only after the record is written, and only if the controller still
    // exists.
    auto saving = ApiService::setUserData(userRecord(name, user.email()));
    co_await saving;
    if (self)
        Q_EMIT self->homeRequested(name);
}

void SignInController::restartWithNewNumber()
{
    if (m_loading)
        return;
    restart();
}

QCoro::Task<void> SignInController::restart()
{
    QPointer self(this);
    // All stored data is cleared before the state returns to the number step; the typed number and
    // the countdown stay as they are.
    co_await ApiService::clearAllData();
    if (!self)
        co_return;
    m_pendingUser.reset();
    m_usernameText.clear();
    for (QString &box : m_otpTexts)
        box.clear();
    m_step = Step::input;
    notify();
    Q_EMIT entranceRequested();
}

} // namespace tamsu
