/*
 * Tests the home screen's controller against the fake backend, with a hand-advanced clock and a
 * fake cookie source in place of real time and browser cookies. Each test builds a HomeFixture: it
 * installs a profile notifier, signs the API fixture in and sets the studio address, then makes
 * the controller and starts it. Tests change backend replies with misbehave, count the requests to
 * /auth/check-session, advance the clock and watch the controller's signals with QSignalSpy. A
 * misbehaviour meant for the opening requests must be set before started(), because start() sends
 * them.
 */
#include "config/built_in_settings.h"
#include "models/profile_state.h"
#include "screens/home/home_controller.h"
#include "support/api_fixture.h"
#include "support/debug_capture.h"
#include "support/fake_clock.h"
#include "support/fake_cookie_source.h"

#include <QSignalSpy>
#include <QTest>

using namespace tamsu;
using namespace tamsu::test;
using namespace std::chrono_literals;
using Misbehaviour = FakeBackend::Misbehaviour;

// Registers Misbehaviour with Qt's meta-type system, which QTest::addColumn and QFETCH need in
// order to carry it as a data column.
Q_DECLARE_METATYPE(FakeBackend::Misbehaviour)

namespace {

// Used both as the cookie site that the Google check reads and as the host of the Google button's
// fallback address.
const QString kGoogleHost = QString::fromLatin1(builtin::kGoogleAccountsHost);

// A signed-in home screen's state against the fake backend, on a hand-advanced clock.
struct HomeFixture {
    HomeFixture()
    {
        // The controller fills this fixture's notifier through the global instance, and the
        // destructor clears it again so a later fixture does not reach this one's destroyed
        // notifier.
        ProfileState::setInstance(&profile);
        // Signs in first, so that a token is stored before the controller makes its opening
        // requests.
        api.signIn();
        api.backend.setWebViewUrl(QStringLiteral("https://gemini.google.com/app"));
    }
    ~HomeFixture() { ProfileState::setInstance(nullptr); }

    // Builds the controller without starting it, so a test can attach a spy before start(); a
    // second call replaces the earlier controller. The name passed here is the profile seed that
    // profileFillsTheProfileState reads back.
    HomeController &make()
    {
        controller = std::make_unique<HomeController>(QStringLiteral("Asha Rao"), clock, cookies);
        return *controller;
    }
    HomeController &started()
    {
        make().start();
        return *controller;
    }
    // Counts every check-session request the backend has received: one at start, one per Start and
    // one each minute from the timer.
    int sessionChecks() const
    {
        return int(api.backend.requestsTo(QStringLiteral("/auth/check-session")).size());
    }

    ProfileNotifier profile;
    ApiFixture api;
    FakeClock clock;
    FakeCookieSource cookies;
    // Declared last, so it is destroyed first, while the clock, cookie source, API fixture and
    // notifier it was given still exist.
    std::unique_ptr<HomeController> controller;
};

} // namespace

// The home screen's state: addresses, studio start, session checks and the Google check.
class TestHomeController : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void startOpensTheStudioAfterASessionCheck()
    {
        HomeFixture f;
        HomeController &home = f.started();
        // Start sends the opening session check (count 1); openWebView sends a second check before
        // the studio starts, so the count reaches 2.
        QTRY_VERIFY(home.studioUrlFetched());
        QCOMPARE(home.studioUrl(), QStringLiteral("https://gemini.google.com/app"));
        QTRY_COMPARE(f.sessionChecks(), 1);
        home.openWebView();
        QTRY_VERIFY(home.studioStarted());
        QCOMPARE(f.sessionChecks(), 2);
        QCOMPARE(home.tabIndex(), int(HomeController::studioPage));

        // Home and Start again: the same studio, one more check.
        home.backToHome();
        QCOMPARE(home.tabIndex(), int(HomeController::homePage));
        QVERIFY(home.studioStarted());
        home.openWebView();
        QTRY_COMPARE(home.tabIndex(), int(HomeController::studioPage));
        QCOMPARE(f.sessionChecks(), 3);
    }

    // Start before the address has arrived asks for the notice, and is not remembered.
    void startBeforeTheAddressShowsTheNotice()
    {
        HomeFixture f;
        // The address reply is held back 300 ms so that Start comes before it arrives.
        f.api.backend.misbehave(QStringLiteral("/settings/webview-url"), Misbehaviour::delayedBy(300ms));
        HomeController &home = f.started();
        QSignalSpy notices(&home, &HomeController::loadingNotice);
        home.openWebView();
        // The notice is counted right after the call with no wait, so it is emitted synchronously.
        QCOMPARE(notices.size(), 1);
        QTRY_VERIFY(home.studioUrlFetched());
        QVERIFY(!home.studioUrl().isEmpty());
        // Waiting after the address arrives shows that the earlier Start was not queued to run
        // once it came.
        QTest::qWait(100);
        QVERIFY(!home.studioStarted());
        QCOMPARE(home.tabIndex(), int(HomeController::homePage));
    }

    // Whatever goes wrong with the address, the screen stays usable and Start asks to wait.
    void badAddressRepliesLeaveStartWaiting_data()
    {
        QTest::addColumn<Misbehaviour>("misbehaviour");
        // Each row breaks the reply in a different way: an error status, a non-JSON body, an empty
        // body, a null or empty url field, or no reply at all.
        QTest::newRow("server error") << Misbehaviour::withStatus(500);
        QTest::newRow("html") << Misbehaviour::withBody("<html><body>Bad gateway</body></html>");
        QTest::newRow("empty body") << Misbehaviour::withBody({});
        QTest::newRow("null url") << Misbehaviour::withJson({{"success", true}, {"url", nullptr}});
        QTest::newRow("empty url") << Misbehaviour::withJson({{"success", true}, {"url", ""}});
        QTest::newRow("dropped") << Misbehaviour::dropped();
    }

    void badAddressRepliesLeaveStartWaiting()
    {
        QFETCH(Misbehaviour, misbehaviour);
        HomeFixture f;
        f.api.backend.misbehave(QStringLiteral("/settings/webview-url"), misbehaviour);
        f.api.backend.misbehave(QStringLiteral("/settings/google-login-url"), misbehaviour);
        HomeController &home = f.started();
        // Even a failed fetch counts as fetched; the address is then left empty.
        QTRY_VERIFY_WITH_TIMEOUT(home.studioUrlFetched(), 5000);
        QVERIFY(home.studioUrl().isEmpty());
        // The Google button falls back to the accounts origin.
        QCOMPARE(home.googleButtonAddress(), QStringLiteral("https://") + kGoogleHost);
        QSignalSpy notices(&home, &HomeController::loadingNotice);
        // Two Starts give two notices: a repeated press is not swallowed.
        home.openWebView();
        home.openWebView();
        QCOMPARE(notices.size(), 2);
        QVERIFY(!home.studioStarted());
    }

    void googleAddressComesFromTheBackend()
    {
        HomeFixture f;
        f.api.backend.setGoogleLoginUrl(
            QStringLiteral("https://accounts.google.com/ServiceLogin?continue=x"));
        HomeController &home = f.started();
        // Straight after start the button holds the fallback origin; QTRY then waits for the
        // backend's address to replace it.
        QCOMPARE(home.googleButtonAddress(), QStringLiteral("https://") + kGoogleHost);
        QTRY_COMPARE(home.googleButtonAddress(),
                     QStringLiteral("https://accounts.google.com/ServiceLogin?continue=x"));
    }

    // Start while the backend no longer accepts the session: the dialog with its message.
    void startWhileTheSessionIsRefusedShowsTheDialog()
    {
        HomeFixture f;
        HomeController &home = f.started();
        QTRY_VERIFY(home.studioUrlFetched());
        QTRY_COMPARE(f.sessionChecks(), 1);
        QVERIFY(!home.sessionDialogShown());
        // Tokens are revoked only after the opening check has passed, so Start's own check is the
        // first to be refused.
        f.api.backend.revokeAllTokens();
        QSignalSpy expired(&home, &HomeController::sessionExpired);
        home.openWebView();
        QTRY_COMPARE(expired.size(), 1);
        QCOMPARE(expired.at(0).at(0).toString(),
                 QStringLiteral("Session expired. You have been logged in from another device."));
        QVERIFY(!home.studioStarted());
        // After the refusal the session timer is stopped, so no periodic check follows the dialog.
        QVERIFY(!home.sessionTimerRunning());
    }

    // A check that fails without marking the session invalid lets the studio open.
    void failedCheckStillOpensTheStudio_data()
    {
        QTest::addColumn<Misbehaviour>("misbehaviour");
        QTest::newRow("dropped") << Misbehaviour::dropped();
        QTest::newRow("server error") << Misbehaviour::withStatus(500);
        QTest::newRow("html") << Misbehaviour::withBody("<html></html>", 502);
    }

    void failedCheckStillOpensTheStudio()
    {
        QFETCH(Misbehaviour, misbehaviour);
        HomeFixture f;
        HomeController &home = f.started();
        QTRY_VERIFY(home.studioUrlFetched());
        // Set after the opening check, so only Start's check misbehaves.
        f.api.backend.misbehave(QStringLiteral("/auth/check-session"), misbehaviour);
        QSignalSpy expired(&home, &HomeController::sessionExpired);
        home.openWebView();
        QTRY_VERIFY(home.studioStarted());
        QCOMPARE(expired.size(), 0);
        // A failed check that does not refuse the session leaves the minute timer running.
        QVERIFY(home.sessionTimerRunning());
    }

    void sessionIsCheckedEveryMinute()
    {
        HomeFixture f;
        f.started();
        QTRY_COMPARE(f.sessionChecks(), 1);
        // At 59 s no check is due; the short wait gives a wrongly queued request time to show
        // before the count is compared.
        f.clock.advance(59s);
        QTest::qWait(50);
        QCOMPARE(f.sessionChecks(), 1);
        // At exactly 60 s the timer fires (count 2), and it fires again 60 s later (count 3).
        f.clock.advance(1s);
        QTRY_COMPARE(f.sessionChecks(), 2);
        f.clock.advance(60s);
        QTRY_COMPARE(f.sessionChecks(), 3);
    }

    // However many checks find the session gone (timer, resume, Start), one dialog.
    void oneDialogOnly()
    {
        HomeFixture f;
        HomeController &home = f.started();
        QSignalSpy expired(&home, &HomeController::sessionExpired);
        QTRY_VERIFY(home.studioUrlFetched());
        QTRY_COMPARE(f.sessionChecks(), 1);
        f.api.backend.revokeAllTokens();
        // The timer's check at 60 s is the first to find the session gone, which makes it check
        // number 2.
        f.clock.advance(60s);
        QTRY_COMPARE(expired.size(), 1);
        QCOMPARE(expired.at(0).at(0).toString(),
                 QStringLiteral("Session expired. You have been logged in from another device."));
        QVERIFY(home.sessionDialogShown());
        QVERIFY(!home.sessionTimerRunning());
        QCOMPARE(f.sessionChecks(), 2);

        // The user has not pressed "OK" yet: neither the timer nor a resume asks again, and
        // Start's own check finds the session gone without a second dialog.
        f.clock.advance(120s);
        home.applicationResumed();
        home.openWebView();
        QTRY_COMPARE(f.sessionChecks(), 3);
        QTest::qWait(200);
        QCOMPARE(expired.size(), 1);
        // The count stays at 3 because the stopped timer added nothing over 120 s, the resume
        // added nothing and Start added one.
        QCOMPARE(f.sessionChecks(), 3);
        QVERIFY(!home.studioStarted());
    }

    // A session already gone when the screen opens: the opening check shows the dialog.
    void expiredAtOpening()
    {
        HomeFixture f;
        // Revoked before the controller exists, so the opening check is already refused.
        f.api.backend.revokeAllTokens();
        HomeController &home = f.make();
        QSignalSpy expired(&home, &HomeController::sessionExpired);
        home.start();
        QTRY_COMPARE(expired.size(), 1);
        QVERIFY(!home.sessionTimerRunning());
        // Zero pending timers on the fake clock means the session timer was never armed.
        QCOMPARE(f.clock.pendingTimers(), 0);
    }

    void noTokenShowsTheStoredSessionMessage()
    {
        HomeFixture f;
        // Clearing all stored data removes the token, so start reports the stored message instead
        // of checking with the backend.
        QCoro::waitFor(ApiService::clearAllData());
        HomeController &home = f.make();
        QSignalSpy expired(&home, &HomeController::sessionExpired);
        home.start();
        QTRY_COMPARE(expired.size(), 1);
        QCOMPARE(expired.at(0).at(0).toString(), QStringLiteral("No auth token found"));
    }

    void forcedSignOutClearsTheSession()
    {
        HomeFixture f;
        HomeController &home = f.started();
        QSignalSpy signedOut(&home, &HomeController::signedOut);
        // Waits on the coroutine until the sign-out has run to the end, then expects the stored
        // token to be gone.
        QCoro::waitFor(home.forceLogout());
        QCOMPARE(signedOut.size(), 1);
        QVERIFY(!QCoro::waitFor(ApiService::getToken()).has_value());
    }

    void googleCookieNames_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("signedIn");
        // Only the exact names SID, SSID, OSID and __Secure-3PSID count; longer names that contain
        // them and other letter cases do not.
        QTest::newRow("none") << QStringList{} << false;
        QTest::newRow("SID alone") << QStringList{QStringLiteral("SID")} << true;
        QTest::newRow("SSID") << QStringList{QStringLiteral("NID"), QStringLiteral("SSID")} << true;
        QTest::newRow("OSID") << QStringList{QStringLiteral("OSID")} << true;
        QTest::newRow("__Secure-3PSID") << QStringList{QStringLiteral("__Secure-3PSID")} << true;
        QTest::newRow("longer names")
            << QStringList{QStringLiteral("SIDCC"), QStringLiteral("__Secure-1PSID"),
                           QStringLiteral("__Secure-3PSIDTS"), QStringLiteral("APISID")}
            << false;
        QTest::newRow("other case") << QStringList{QStringLiteral("sid"), QStringLiteral("Ssid"),
                                                   QStringLiteral("__secure-3psid")}
                                    << false;
    }

    void googleCookieNames()
    {
        QFETCH(QStringList, names);
        QFETCH(bool, signedIn);
        HomeFixture f;
        f.cookies.set(kGoogleHost, cookiesNamed(names));
        // Cookies of another site never count.
        f.cookies.set(QStringLiteral("example.com"), cookiesNamed({QStringLiteral("SID")}));
        DebugCapture debug;
        HomeController &home = f.started();
        // Checked without waiting, so the cookies are read synchronously during start().
        QVERIFY(home.googleStatusChecked());
        QCOMPARE(home.googleSignedIn(), signedIn);
        QCOMPARE(home.showGoogleButton(), !signedIn);
        // The status is also written to the debug output, and DebugCapture collects it.
        QVERIFY(debug.lines().contains(QStringLiteral("Google Login Status: ") +
                                       (signedIn ? QStringLiteral("true") : QStringLiteral("false"))));
    }

    // Create follows the Google session and is off while the studio shows; Start never is.
    void createFollowsTheGoogleSessionAndThePage()
    {
        HomeFixture f;
        HomeController &home = f.started();
        // No Google cookies at start, so Create is off from the beginning.
        QVERIFY(!home.createEnabled());
        QTRY_VERIFY(home.studioUrlFetched());
        home.openWebView();
        QTRY_VERIFY(home.studioStarted());
        // A Google sign-in inside the studio is found on the way back home.
        f.cookies.set(kGoogleHost, cookiesNamed({QStringLiteral("SID")}));
        // The new cookie does not turn Create on while the studio shows; backToHome reads the
        // cookies again and only then turns it on.
        QVERIFY(!home.createEnabled());
        home.backToHome();
        QVERIFY(home.googleSignedIn());
        QVERIFY(home.createEnabled());
        home.openWebView();
        QTRY_COMPARE(home.tabIndex(), int(HomeController::studioPage));
        QVERIFY(!home.createEnabled());
        // A resume checks again.
        f.cookies.set(kGoogleHost, {});
        home.applicationResumed();
        QVERIFY(!home.googleSignedIn());
    }

    void greetingByTheHour_data()
    {
        QTest::addColumn<int>("hour");
        QTest::addColumn<QString>("greeting");
        // Each boundary hour is tested on both sides: 0 and 11 are morning, 12 and 16 afternoon,
        // 17 and 23 evening.
        QTest::newRow("00") << 0 << QStringLiteral("GOOD MORNING");
        QTest::newRow("11") << 11 << QStringLiteral("GOOD MORNING");
        QTest::newRow("12") << 12 << QStringLiteral("GOOD AFTERNOON");
        QTest::newRow("16") << 16 << QStringLiteral("GOOD AFTERNOON");
        QTest::newRow("17") << 17 << QStringLiteral("GOOD EVENING");
        QTest::newRow("23") << 23 << QStringLiteral("GOOD EVENING");
    }

    void greetingByTheHour()
    {
        QFETCH(int, hour);
        QFETCH(QString, greeting);
        QCOMPARE(HomeController::greetingForHour(hour), greeting);
    }

    void profileFillsTheProfileState()
    {
        HomeFixture f;
        f.started();
        // The name comes from the seed at construction, so it is there at once; the first name and
        // email arrive with the profile reply.
        QCOMPARE(f.profile.value()->name(), QStringLiteral("Asha Rao"));
        QTRY_COMPARE(f.profile.value()->firstName(), QStringLiteral("Asha"));
        QCOMPARE(f.profile.value()->email(), QStringLiteral("asha@example.in"));
    }

    void profileRepliesWithoutAUser_data()
    {
        QTest::addColumn<Misbehaviour>("misbehaviour");
        QTest::addColumn<bool>("emptied");
        // Replies that succeed without a user empty the profile, while failed or non-JSON replies
        // keep the seed.
        QTest::newRow("success without data") << Misbehaviour::withJson({{"success", true}}) << true;
        QTest::newRow("data without user")
            << Misbehaviour::withJson({{"success", true}, {"data", Json::object()}}) << true;
        QTest::newRow("failure") << Misbehaviour::withStatus(500) << false;
        QTest::newRow("html") << Misbehaviour::withBody("<html></html>") << false;
    }

    void profileRepliesWithoutAUser()
    {
        QFETCH(Misbehaviour, misbehaviour);
        QFETCH(bool, emptied);
        HomeFixture f;
        f.api.backend.misbehave(QStringLiteral("/auth/profile"), misbehaviour);
        QSignalSpy changes(&f.profile, &ProfileNotifier::changed);
        f.started();
        // The seed first; an empty reply then empties the whole profile.
        QCOMPARE(f.profile.value()->name(), QStringLiteral("Asha Rao"));
        QTRY_VERIFY(!f.api.backend.requestsTo(QStringLiteral("/auth/profile")).isEmpty());
        if (emptied) {
            QTRY_VERIFY(!f.profile.value()->name().has_value());
            // With no name left, the initial falls back to "U".
            QCOMPARE(f.profile.value()->initial(), QStringLiteral("U"));
        } else {
            QTest::qWait(200);
            QCOMPARE(f.profile.value()->name(), QStringLiteral("Asha Rao"));
        }
    }

    // A screen gone before the answers arrive ignores them.
    void answersAfterTheScreenIsGoneAreIgnored()
    {
        HomeFixture f;
        // The check is delayed 200 ms and will be refused, so its answer arrives only after the
        // controller is gone.
        f.api.backend.misbehave(QStringLiteral("/auth/check-session"), Misbehaviour::delayedBy(200ms));
        f.api.backend.revokeAllTokens();
        QPointer<HomeController> home = &f.started();
        QSignalSpy expired(home.data(), &HomeController::sessionExpired);
        // Destroys the controller while its opening check is still in flight.
        f.controller.reset();
        // Waits longer than the 200 ms delay, so the refused answer has arrived before the spy and
        // the clock are checked.
        QTest::qWait(400);
        QCOMPARE(expired.size(), 0);
        QCOMPARE(f.clock.pendingTimers(), 0);
    }
};

// Runs without a GUI application, since the controller is tested without any widgets.
QTEST_GUILESS_MAIN(TestHomeController)
#include "tst_home_controller.moc"
