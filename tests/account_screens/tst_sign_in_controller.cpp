/*
 * Tests SignInController's steps, signals and timers against a fake backend, with timers driven by
 * a clock that moves only when a test advances it. init gives every test a fresh fixture, clock
 * and controller. make() rebuilds the controller and attaches one QSignalSpy per signal under a
 * short key, which the helpers read back as snack and focus lists. Backend answers arrive through
 * the event loop, so tests wait for them with QTRY_* or qWait, while countdowns and delayed focus
 * requests move only on m_clock->advance.
 */
#include "screens/sign_in/sign_in_controller.h"
#include "support/api_fixture.h"
#include "support/fake_clock.h"

#include <QSignalSpy>
#include <QTest>

using namespace tamsu;
using namespace tamsu::test;
using namespace std::chrono_literals;
using Misbehaviour = FakeBackend::Misbehaviour;
using Step = SignInController::Step;

// The sign-in flow's state and operations, against the fake backend, on a hand-advanced clock.
class TestSignInController : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        m_api = std::make_unique<ApiFixture>();
        m_clock = std::make_unique<FakeClock>();
        // Every test starts at the mobile number step unless it calls make(true).
        make(false);
    }

    void cleanup()
    {
        // Teardown runs in reverse dependency order: the spies watch the controller and the
        // controller is built on the clock, so each goes before what it relies on.
        m_spies.clear();
        m_controller.reset();
        m_clock.reset();
        m_api.reset();
    }

    void startsAtTheRequestedStep()
    {
        QCOMPARE(m_controller->step(), Step::input);
        // The resend countdown reads 30 even before anything is sent.
        QCOMPARE(m_controller->resendSeconds(), 30);
        make(true);
        QCOMPARE(m_controller->step(), Step::username);
        QVERIFY(!m_controller->pendingUser());
    }

    void shortNumberIsRefusedLocally()
    {
        // Nine digits: the controller refuses the number itself, with a snack whose flag is true,
        // as on every failure here.
        m_controller->setMobileText(QStringLiteral("987654321"));
        m_controller->handleSendOtp();
        QCOMPARE(snacks(), (QList<QPair<QString, bool>>{
                               {QStringLiteral("Please enter a valid 10-digit mobile number"), true}}));
        // The short wait gives a wrongly queued request time to reach the backend, so an empty
        // list proves none was sent.
        QTest::qWait(20);
        QVERIFY(m_api->backend.requests().isEmpty());
        QCOMPARE(m_controller->step(), Step::input);
    }

    void sendingMovesToTheCodeStep()
    {
        // The blanks are trimmed: the request body below carries only the ten digits.
        m_controller->setMobileText(QStringLiteral(" 9876543210 "));
        m_controller->handleSendOtp();
        QVERIFY(m_controller->loading());
        m_controller->handleSendOtp(); // ignored while the first is in flight
        QTRY_COMPARE(m_controller->step(), Step::otp);
        QVERIFY(!m_controller->loading());
        QCOMPARE(m_api->backend.requestsTo(QStringLiteral("/auth/send-otp")).size(), 1);
        QCOMPARE(m_api->backend.lastRequestTo(QStringLiteral("/auth/send-otp"))->body,
                 QByteArray("{\"mobile\":\"9876543210\"}"));
        QCOMPARE(m_controller->resendSeconds(), 30);
        // Moving to the code step asks for the entrance animation exactly once.
        QCOMPARE(spy("entrance").count(), 1);
        QVERIFY(snacks().isEmpty());
    }

    void sendingRefused_data()
    {
        QTest::addColumn<Misbehaviour>("misbehaviour");
        QTest::addColumn<QString>("message");
        // The message is checked as a prefix. The first row uses the reply's own text, the second
        // the fallback for a reply without one, and the network row only the fixed start of the
        // error text.
        QTest::newRow("reply message")
            << Misbehaviour::withJson({{"success", false}, {"message", "Too many tries"}}, 429)
            << "Too many tries";
        QTest::newRow("fallback") << Misbehaviour::withJson({{"success", false}}, 500)
                                  << "Failed to send OTP";
        QTest::newRow("network") << Misbehaviour::dropped() << "Network error: ";
    }

    void sendingRefused()
    {
        QFETCH(Misbehaviour, misbehaviour);
        QFETCH(QString, message);
        m_api->backend.misbehave(QStringLiteral("/auth/send-otp"), misbehaviour);
        m_controller->setMobileText(QStringLiteral("9876543210"));
        m_controller->handleSendOtp();
        QTRY_COMPARE(snacks().size(), 1);
        QVERIFY(snacks().at(0).first.startsWith(message));
        QVERIFY(snacks().at(0).second);
        QCOMPARE(m_controller->step(), Step::input);
        QVERIFY(!m_controller->loading());
    }

    void codeBoxesMoveTheFocusAndVerifyWhenFull()
    {
        reachCodeStep();
        // Trace: typing in box 0 asks for box 1, and typing in the last box asks for nothing.
        // Clearing box 5 asks for 4, and clearing box 0 asks for nothing, which gives the list {1,
        // 4}.
        m_controller->onOtpInput(0, QStringLiteral("1"));
        QCOMPARE(focusRequests(), QList<int>{1});
        m_controller->onOtpInput(5, QStringLiteral("6")); // out of order: not complete yet
        m_controller->onOtpInput(5, QString());           // deleting moves back
        m_controller->onOtpInput(0, QString());           // the first box keeps the focus
        QCOMPARE(focusRequests(), (QList<int>{1, 4}));
        QCOMPARE(m_controller->mobileOtpVal(), QString());
        // Five digits fill boxes 0 to 4 and send nothing. The sixth starts verification at once.
        typeCode(QStringLiteral("12345"));
        QVERIFY(!m_controller->loading());
        QVERIFY(m_api->backend.requestsTo(QStringLiteral("/auth/login-with-otp")).isEmpty());
        m_controller->onOtpInput(5, QStringLiteral("6"));
        QVERIFY(m_controller->verifying());
        QVERIFY(m_controller->loading());
        // The backend still sees exactly one login request.
        m_controller->verifyMobileOtp(); // ignored while verifying
        QTRY_COMPARE(spy("home").count(), 1);
        QCOMPARE(m_api->backend.requestsTo(QStringLiteral("/auth/login-with-otp")).size(), 1);
        QCOMPARE(spy("home").at(0).at(0).toString(), QStringLiteral("Asha Rao"));
        QCOMPARE(m_api->stores.preferences.getString(QStringLiteral("user_data")),
                 QStringLiteral("{\"name\":\"Asha Rao\",\"email\":\"asha@example.in\"}"));
        QVERIFY(m_api->stores.secure.contains(QStringLiteral("auth_token")));
    }

    void refusedCodeEmptiesBoxesShakesAndRefocuses()
    {
        reachCodeStep();
        // The fake backend refuses "000000". The boxes empty, the shake runs once and the step
        // stays at the code entry.
        typeCode(QStringLiteral("000000"));
        QTRY_COMPARE(snacks().size(), 1);
        QCOMPARE(snacks().at(0), qMakePair(QStringLiteral("The OTP is invalid or has expired."), true));
        QCOMPARE(m_controller->mobileOtpVal(), QString());
        QCOMPARE(spy("shake").count(), 1);
        QCOMPARE(m_controller->step(), Step::otp);
        spy("focusOtp").clear();
        // Box 0 gets its focus back 420 ms after the refusal on the fake clock: nothing at 419 ms,
        // the request at 420.
        m_clock->advance(419ms);
        QCOMPARE(focusRequests(), QList<int>{});
        m_clock->advance(1ms);
        QCOMPARE(focusRequests(), QList<int>{0});

        // A refusal without a message falls back to "Verification failed".
        m_api->backend.misbehave(QStringLiteral("/auth/login-with-otp"),
                                 Misbehaviour::withJson({{"success", false}}, 422));
        typeCode(QStringLiteral("111111"));
        QTRY_COMPARE(snacks().size(), 2);
        QCOMPARE(snacks().at(1).first, QStringLiteral("Verification failed"));
    }

    void blankNameLeadsToTheUsernameStep()
    {
        // A name of only blanks counts as missing, so the user is held as pending and never sent
        // home.
        m_api->backend.user(m_api->userId)->name = QStringLiteral("  ");
        reachCodeStep();
        spy("entrance").clear();
        typeCode(QStringLiteral("123456"));
        QTRY_COMPARE(m_controller->step(), Step::username);
        QVERIFY(m_controller->pendingUser());
        QCOMPARE(spy("entrance").count(), 1);
        QCOMPARE(spy("focusUsername").count(), 0);
        // The username box is asked for focus 300 ms after the step changes.
        m_clock->advance(300ms);
        QCOMPARE(spy("focusUsername").count(), 1);
        QCOMPARE(spy("home").count(), 0);
    }

    void focusRequestEndsWithTheController()
    {
        m_api->backend.user(m_api->userId)->name = QStringLiteral("  ");
        reachCodeStep();
        typeCode(QStringLiteral("123456"));
        QTRY_COMPARE(m_controller->step(), Step::username);
        // The delayed focus request is a timer on the fake clock. Destroying the controller
        // removes it.
        QVERIFY(m_clock->pendingTimers() > 0);
        m_spies.clear();
        m_controller.reset();
        QCOMPARE(m_clock->pendingTimers(), 0);
    }

    void resendCountdown()
    {
        reachCodeStep();
        // A resend before the countdown ends is ignored; the count of one send request below shows
        // it.
        m_controller->resend(); // not yet
        // Thirty one-second ticks take the countdown from 29 down to 0.
        for (int second = 29; second >= 0; --second) {
            m_clock->advance(1s);
            QCOMPARE(m_controller->resendSeconds(), second);
        }
        m_clock->advance(1s); // the tick after zero ends the timer
        QCOMPARE(m_clock->pendingTimers(), 0);
        QTest::qWait(20);
        QCOMPARE(m_api->backend.requestsTo(QStringLiteral("/auth/send-otp")).size(), 1);

        m_api->backend.misbehave(QStringLiteral("/auth/send-otp"),
                                 Misbehaviour::withJson({{"success", false}}, 500));
        // A failed resend leaves the countdown at 0 and starts no timer.
        m_controller->resend();
        QVERIFY(m_controller->resending());
        m_controller->resend(); // ignored while resending
        QTRY_COMPARE(snacks().size(), 1);
        QCOMPARE(snacks().at(0), qMakePair(QStringLiteral("Failed to send OTP"), true));
        QCOMPARE(m_controller->resendSeconds(), 0);

        m_api->backend.behaveEverywhere();
        // Requests so far: the first send, the failed resend and this successful one, three in
        // all, with exactly one countdown timer running again.
        m_controller->resend();
        QTRY_COMPARE(snacks().size(), 2);
        QCOMPARE(snacks().at(1), qMakePair(QStringLiteral("OTP resent"), false));
        QCOMPARE(m_controller->resendSeconds(), 30);
        QCOMPARE(m_api->backend.requestsTo(QStringLiteral("/auth/send-otp")).size(), 3);
        QCOMPARE(m_clock->pendingTimers(), 1);
    }

    void changeNumberKeepsDigitsAndCountdownRestartsOnSend()
    {
        reachCodeStep();
        typeCode(QStringLiteral("12"));
        // Five seconds take the countdown from 30 to 25.
        m_clock->advance(5s);
        QCOMPARE(m_controller->resendSeconds(), 25);
        spy("entrance").clear();
        m_controller->changeNumber();
        QCOMPARE(m_controller->step(), Step::input);
        QCOMPARE(spy("entrance").count(), 0);
        QCOMPARE(m_controller->mobileOtpVal(), QStringLiteral("12"));
        m_clock->advance(1s);
        QCOMPARE(m_controller->resendSeconds(), 24); // runs on across steps
        m_controller->setMobileText(QStringLiteral("9123456789"));
        // Sending again restarts the countdown at 30 without adding a second timer, and the typed
        // digits stay.
        m_controller->handleSendOtp();
        QTRY_COMPARE(m_controller->step(), Step::otp);
        QCOMPARE(m_controller->resendSeconds(), 30);
        QCOMPARE(m_controller->mobileOtpVal(), QStringLiteral("12"));
        QCOMPARE(m_clock->pendingTimers(), 1);
    }

    void changeNumberDuringVerification()
    {
        reachCodeStep();
        // The login answer is held back 200 ms, so changing the number happens mid-verification
        // and the answer still goes home.
        m_api->backend.misbehave(QStringLiteral("/auth/login-with-otp"), Misbehaviour::delayedBy(200ms));
        typeCode(QStringLiteral("123456"));
        QVERIFY(m_controller->verifying());
        m_controller->changeNumber();
        QCOMPARE(m_controller->step(), Step::input);
        QTRY_COMPARE(spy("home").count(), 1); // the answer is still handled
    }

    void usernameLimits_data()
    {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("error");
        const QString tooShort = QStringLiteral("Please enter a username (at least 2 characters)");
        const QString tooLong = QStringLiteral("Please keep the username under 50 characters");
        // Rows are judged on the trimmed text's length in UTF-16 units: 2 to 50 pass. So 25 emoji
        // (50 units) and 50 letters with blanks around pass, while 45 letters plus 5 emoji (55
        // units) and 44 plus 5 (54 units) fail.
        QTest::newRow("one letter") << "A" << tooShort;
        QTest::newRow("one letter with blanks") << " A " << tooShort;
        QTest::newRow("empty") << "" << tooShort;
        QTest::newRow("51 letters") << QString(51, QLatin1Char('x')) << tooLong;
        QTest::newRow("50 characters, some outside the BMP")
            << QString(45, QLatin1Char('x')) + QString::fromUtf8("😀😀😀😀😀") << tooLong;
        QTest::newRow("49 characters, 54 UTF-16 units")
            << QString(44, QLatin1Char('x')) + QString::fromUtf8("😀😀😀😀😀") << tooLong;
        QTest::newRow("25 characters outside the BMP, 50 units") << QString::fromUtf8("😀").repeated(25) << "";
        QTest::newRow("two letters") << "AB"
                                     << "";
        QTest::newRow("50 letters with blanks around")
            << QStringLiteral("  ") + QString(50, QLatin1Char('y')) + QStringLiteral(" ") << "";
    }

    void usernameLimits()
    {
        QFETCH(QString, username);
        QFETCH(QString, error);
        make(true);
        m_api->signIn();
        m_controller->setUsernameText(username);
        m_controller->saveUsername();
        // An empty error column marks a row that must be accepted and sent.
        if (!error.isEmpty()) {
            QCOMPARE(snacks(), (QList<QPair<QString, bool>>{{error, true}}));
            QTest::qWait(20);
            QVERIFY(m_api->backend.requests().isEmpty());
            return;
        }
        QVERIFY(m_controller->loading());
        QTRY_COMPARE(spy("home").count(), 1);
        const QString trimmed = username.trimmed();
        QCOMPARE(spy("home").at(0).at(0).toString(), trimmed);
        QCOMPARE(m_api->backend.user(m_api->userId)->firstName, trimmed);
        // The profile request carries a last_name form field besides the first name.
        QVERIFY(m_api->backend.lastRequestTo(QStringLiteral("/auth/profile"))
                    ->body.contains("name=\"last_name\""));
    }

    void savedUsernameWithHomeDataFailing()
    {
        // From a code sign-in: the pending user goes home with the new name.
        m_api->backend.user(m_api->userId)->name = QString();
        reachCodeStep();
        typeCode(QStringLiteral("123456"));
        QTRY_COMPARE(m_controller->step(), Step::username);
        // Home data failing does not stop the way home. The stored user data keeps its email and
        // takes the new name.
        m_api->backend.misbehave(QStringLiteral("/homescreen"),
                                 Misbehaviour::withJson({{"success", false}}, 500));
        m_controller->setUsernameText(QStringLiteral(" Meera "));
        m_controller->saveUsername();
        QTRY_COMPARE(spy("home").count(), 1);
        QCOMPARE(spy("home").at(0).at(0).toString(), QStringLiteral("Meera"));
        QCOMPARE(m_api->stores.preferences.getString(QStringLiteral("user_data")),
                 QStringLiteral("{\"name\":\"Meera\",\"email\":\"asha@example.in\"}"));
    }

    void savedUsernameFromLaunchWithHomeDataTimingOut()
    {
        make(true);
        m_api->signIn();
        // Sign-in at launch: the stored user data has an extra "plan" field, which survives the
        // name update.
        m_api->stores.preferences.setString(
            QStringLiteral("user_data"),
            QStringLiteral("{\"name\":\"\",\"email\":\"a@x\",\"plan\":\"pro\"}"));
        m_api->backend.misbehave(QStringLiteral("/homescreen"), Misbehaviour::delayedBy(1s));
        m_controller->setUsernameText(QStringLiteral("Meera"));
        m_controller->saveUsername();
        QTRY_VERIFY(!m_api->backend.requestsTo(QStringLiteral("/homescreen")).isEmpty());
        QVERIFY(m_controller->loading());
        // Eight seconds on the fake clock reach the home data timeout before the delayed answer
        // counts, so the splash is requested instead of home and loading ends.
        m_clock->advance(8s);
        QTRY_COMPARE(spy("splash").count(), 1);
        QCOMPARE(spy("home").count(), 0);
        QVERIFY(!m_controller->loading());
        QCOMPARE(m_api->stores.preferences.getString(QStringLiteral("user_data")),
                 QStringLiteral("{\"name\":\"Meera\",\"email\":\"a@x\",\"plan\":\"pro\"}"));
    }

    void savedUsernameRefused()
    {
        make(true);
        m_api->signIn();
        // A refused profile update shows its fallback message and stays on the username step.
        m_api->backend.misbehave(QStringLiteral("/auth/profile"),
                                 Misbehaviour::withJson({{"success", false}}, 422));
        m_controller->setUsernameText(QStringLiteral("Meera"));
        m_controller->saveUsername();
        QTRY_COMPARE(snacks().size(), 1);
        QCOMPARE(snacks().at(0), qMakePair(QStringLiteral("Failed to update profile"), true));
        QVERIFY(!m_controller->loading());
        QCOMPARE(m_controller->step(), Step::username);
    }

    void differentNumberSignsOutLocally()
    {
        m_api->backend.user(m_api->userId)->name = QString();
        reachCodeStep();
        typeCode(QStringLiteral("123456"));
        QTRY_COMPARE(m_controller->step(), Step::username);
        QVERIFY(m_api->stores.secure.contains(QStringLiteral("auth_token")));
        m_controller->setUsernameText(QStringLiteral("half typed"));
        spy("entrance").clear();
        // Signing out locally drops the token, the pending user, the typed username and the code
        // digits. It keeps the mobile number and asks for the entrance once.
        m_controller->restartWithNewNumber();
        QTRY_COMPARE(m_controller->step(), Step::input);
        QVERIFY(!m_api->stores.secure.contains(QStringLiteral("auth_token")));
        QVERIFY(!m_controller->pendingUser());
        QCOMPARE(m_controller->usernameText(), QString());
        QCOMPARE(m_controller->mobileOtpVal(), QString());
        QCOMPARE(m_controller->mobileText(), QStringLiteral("9876543210"));
        QCOMPARE(spy("entrance").count(), 1);
    }

    void answersAfterTheScreenIsGoneDoNothing()
    {
        // The send answer is held back 100 ms, so the controller is destroyed while the request is
        // still in flight.
        m_api->backend.misbehave(QStringLiteral("/auth/send-otp"), Misbehaviour::delayedBy(100ms));
        m_controller->setMobileText(QStringLiteral("9876543210"));
        m_controller->handleSendOtp();
        m_spies.clear();
        m_controller.reset();
        QTRY_COMPARE(m_api->backend.requestsTo(QStringLiteral("/auth/send-otp")).size(), 1);
        // The answer comes 100 ms after the request, to no one.
        QTest::qWait(300);
        QCOMPARE(m_api->backend.requestsTo(QStringLiteral("/auth/send-otp")).size(), 1);
        QCOMPARE(m_clock->pendingTimers(), 0);
    }

private:
    void make(bool startAtUsername)
    {
        m_spies.clear();
        // No parent and default timings. The delays above (420 ms, 300 ms, 8 s) test those
        // defaults.
        m_controller =
            std::make_unique<SignInController>(startAtUsername, *m_clock, SignInTimings{}, nullptr);
        SignInController *c = m_controller.get();
        m_spies["snack"] = std::make_shared<QSignalSpy>(c, &SignInController::snackRequested);
        m_spies["focusOtp"] = std::make_shared<QSignalSpy>(c, &SignInController::focusOtpBoxRequested);
        m_spies["focusUsername"] = std::make_shared<QSignalSpy>(c, &SignInController::focusUsernameRequested);
        m_spies["entrance"] = std::make_shared<QSignalSpy>(c, &SignInController::entranceRequested);
        m_spies["shake"] = std::make_shared<QSignalSpy>(c, &SignInController::shakeRequested);
        m_spies["home"] = std::make_shared<QSignalSpy>(c, &SignInController::homeRequested);
        m_spies["splash"] = std::make_shared<QSignalSpy>(c, &SignInController::splashRequested);
    }

    // std::map::at throws for a key make() did not register.
    QSignalSpy &spy(const char *name) { return *m_spies.at(name); }

    // Each snack emission carries its text and a flag that is true for errors and false for "OTP
    // resent".
    QList<QPair<QString, bool>> snacks()
    {
        QList<QPair<QString, bool>> shown;
        for (const QList<QVariant> &arguments : spy("snack"))
            shown << qMakePair(arguments.at(0).toString(), arguments.at(1).toBool());
        return shown;
    }

    QList<int> focusRequests()
    {
        QList<int> indexes;
        for (const QList<QVariant> &arguments : spy("focusOtp"))
            indexes << arguments.at(0).toInt();
        return indexes;
    }

    void reachCodeStep()
    {
        m_controller->setMobileText(QStringLiteral("9876543210"));
        m_controller->handleSendOtp();
        QTRY_COMPARE(m_controller->step(), Step::otp);
        // Focus requests from reaching the step are dropped, so tests see only the ones they
        // cause.
        spy("focusOtp").clear();
    }

    void typeCode(const QString &digits)
    {
        // Digit i goes into box i, one character at a time, in order.
        for (int i = 0; i < digits.size(); ++i)
            m_controller->onOtpInput(i, digits.mid(i, 1));
    }

    std::unique_ptr<ApiFixture> m_api;
    std::unique_ptr<FakeClock> m_clock;
    std::unique_ptr<SignInController> m_controller;
    std::map<std::string, std::shared_ptr<QSignalSpy>> m_spies;
};

QTEST_GUILESS_MAIN(TestSignInController)
#include "tst_sign_in_controller.moc"
