/*
 * Tests the launch screen's controller, which waits three seconds on a hand-advanced clock and
 * then chooses a route. It can go home with a user name or to sign-in, and the sign-in signal's
 * flag asks for the username step. The route depends on the stored token, saved credentials, the
 * cached user record and the fake backend's answers. init rebuilds the API fixture, clock, log
 * capture, controller and two signal spies for every test, and cleanup tears them down in reverse.
 * The log lines captured by DebugCapture are compared as the controller's record of the road it
 * took. GatedPackageInfo holds back the app version until a test opens it.
 */
#include "platform/package_info.h"
#include "screens/sign_in/splash_controller.h"
#include "support/api_fixture.h"
#include "support/fake_clock.h"

#include <QCoro/QCoroSignal>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

using namespace tamsu;
using namespace tamsu::test;
using namespace std::chrono_literals;
using Misbehaviour = FakeBackend::Misbehaviour;

namespace {

// Answers the version only once the test opens the gate.
class GatedPackageInfo : public QObject, public PackageInfoSource {
    Q_OBJECT
public:
    // If the gate is already open this returns at once. Otherwise it suspends until opened is
    // emitted, then yields the fixed version 1.0.10, build 10.
    QCoro::Task<PackageInfo> packageInfo() override
    {
        auto opened = qCoro(this, &GatedPackageInfo::opened);
        if (!m_open)
            co_await opened;
        co_return PackageInfo{QStringLiteral("1.0.10"), QStringLiteral("10")};
    }
    // The flag is set before the signal, so any later request returns without waiting.
    void open()
    {
        m_open = true;
        Q_EMIT opened();
    }
Q_SIGNALS:
    void opened();

private:
    // This stays false until a test calls open(), which lets the version test see an empty label
    // first.
    bool m_open = false;
};

} // namespace

// The launch screen's road, driven by a hand-advanced clock against the fake backend.
class TestSplashController : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The spies are attached before any test calls start(), so no navigation signal can be missed.
    void init()
    {
        m_api = std::make_unique<ApiFixture>();
        m_clock = std::make_unique<FakeClock>();
        m_debug = std::make_unique<DebugCapture>();
        m_controller = std::make_unique<SplashController>(*m_clock, SplashTimings{}, nullptr);
        m_home = std::make_unique<QSignalSpy>(m_controller.get(), &SplashController::navigateToHome);
        m_signIn = std::make_unique<QSignalSpy>(m_controller.get(), &SplashController::navigateToSignIn);
        PackageInfoSource::setInstance(&m_packageInfo);
    }

    // The spies go before the controller they watch, and the controller goes before the clock and
    // API fixture it was built on.
    void cleanup()
    {
        m_home.reset();
        m_signIn.reset();
        m_controller.reset();
        PackageInfoSource::setInstance(nullptr);
        m_debug.reset();
        m_clock.reset();
        m_api.reset();
    }

    void waitsThreeSecondsWithoutRequests()
    {
        m_controller->start();
        // One millisecond short of the wait: nothing may have been read, logged or routed yet.
        m_clock->advance(2999ms);
        QTest::qWait(20);
        QCOMPARE(m_signIn->count(), 0);
        QVERIFY(m_debug->lines().isEmpty());
        // The last millisecond completes the three seconds. Navigation then arrives through the
        // event loop, so QTRY polls for it.
        m_clock->advance(1ms);
        QTRY_COMPARE(m_signIn->count(), 1);
        // The sign-in signal's argument is false, which means the phone-number step rather than
        // the username step.
        QCOMPARE(m_signIn->at(0).at(0).toBool(), false);
        QCOMPARE(m_home->count(), 0);
        QVERIFY(m_api->backend.requests().isEmpty());
        QCOMPARE(m_debug->lines(), (QStringList{QStringLiteral("SplashScreen - Token: null"),
                                                QStringLiteral("SplashScreen - UserData: null")}));
    }

    void removedBeforeTheWaitNavigatesNowhere()
    {
        m_api->signIn();
        m_controller->start();
        // The controller is destroyed partway through its three-second wait.
        m_clock->advance(1s);
        QSignalSpy destroyed(m_controller.get(), &QObject::destroyed);
        m_home.reset();
        m_signIn.reset();
        m_controller.reset();
        // The wait ended with its controller: nothing of it is left for the clock to resume.
        QCOMPARE(m_clock->pendingTimers(), 0);
        // Ten more seconds, plus real time for the event loop, still produce no request and no log
        // line.
        m_clock->advance(10s);
        QTest::qWait(50);
        QVERIFY(m_api->backend.requests().isEmpty());
        QVERIFY(m_debug->lines().isEmpty());
        QCOMPARE(m_clock->pendingTimers(), 0);
    }

    void savedCredentialsSignIn()
    {
        // With remember_me set and no token, the controller signs in with the stored username and
        // password.
        m_api->stores.preferences.setBool(QStringLiteral("remember_me"), true);
        QCoro::waitFor(m_api->stores.secure.write(QStringLiteral("saved_username"), QStringLiteral("asha")));
        QCoro::waitFor(
            m_api->stores.secure.write(QStringLiteral("saved_password"), QStringLiteral("pa55word")));
        m_controller->start();
        m_clock->advance(3s);
        QTRY_COMPARE(m_home->count(), 1);
        QCOMPARE(m_home->at(0).at(0).toString(), QStringLiteral("Asha Rao"));
        QCOMPARE(m_api->stores.preferences.getString(QStringLiteral("user_data")),
                 QStringLiteral("{\"name\":\"Asha Rao\",\"email\":\"asha@example.in\"}"));
        QVERIFY(m_api->stores.secure.contains(QStringLiteral("auth_token")));
        // The first two lines, the token and user-data reports, are skipped.
        QCOMPARE(m_debug->lines().mid(2),
                 (QStringList{QStringLiteral("SplashScreen - Attempting auto-login with saved credentials"),
                              QStringLiteral("SplashScreen - Auto-login successful for Asha Rao")}));
        // The saved password never appears in any log line.
        for (const QString &line : m_debug->lines())
            QVERIFY(!line.contains(QLatin1String("pa55word")));
    }

    void savedCredentialsThatFail_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("requested");
        // A wrong password is sent and refused. An empty one means no saved_password is written,
        // so no login request is made.
        QTest::newRow("refused") << "wrong" << true;
        QTest::newRow("empty password") << "" << false;
    }

    void savedCredentialsThatFail()
    {
        QFETCH(QString, password);
        m_api->stores.preferences.setBool(QStringLiteral("remember_me"), true);
        QCoro::waitFor(m_api->stores.secure.write(QStringLiteral("saved_username"), QStringLiteral("asha")));
        if (!password.isEmpty())
            QCoro::waitFor(m_api->stores.secure.write(QStringLiteral("saved_password"), password));
        m_controller->start();
        m_clock->advance(3s);
        QTRY_COMPARE(m_signIn->count(), 1);
        QCOMPARE(m_signIn->at(0).at(0).toBool(), false);
        // QTEST compares whether a login request went out against the data column.
        QTEST(!m_api->backend.requestsTo(QStringLiteral("/auth/login")).isEmpty(), "requested");
    }

    void validSessionGoesHomeWithFreshData()
    {
        m_api->signIn();
        m_api->stores.preferences.setString(QStringLiteral("user_data"),
                                            QStringLiteral("{\"name\":\"Old\"}"));
        m_controller->start();
        m_clock->advance(3s);
        QTRY_COMPARE(m_home->count(), 1);
        QCOMPARE(m_home->at(0).at(0).toString(), QStringLiteral("Asha Rao"));
        QCOMPARE(m_api->stores.preferences.getString(QStringLiteral("user_data")),
                 QStringLiteral("{\"name\":\"Asha Rao\",\"email\":\"asha@example.in\"}"));
        // The cached record is logged in a loose form without quotes, such as {name: Old}.
        QCOMPARE(m_debug->lines(),
                 (QStringList{QStringLiteral("SplashScreen - Token: exists"),
                              QStringLiteral("SplashScreen - UserData: {name: Old}"),
                              QStringLiteral("SplashScreen - Session check result: {success: true, "
                                             "invalidSession: false, message: Session valid}")}));
    }

    void invalidSessionClearsAndSignsIn()
    {
        m_api->signIn();
        m_api->stores.preferences.setString(QStringLiteral("user_data"),
                                            QStringLiteral("{\"name\":\"Asha\"}"));
        // Revoking every token makes the session check report an invalid session.
        m_api->backend.revokeAllTokens();
        m_controller->start();
        m_clock->advance(3s);
        QTRY_COMPARE(m_signIn->count(), 1);
        QCOMPARE(m_signIn->at(0).at(0).toBool(), false);
        QVERIFY(!m_api->stores.secure.contains(QStringLiteral("auth_token")));
        QVERIFY(!m_api->stores.preferences.contains(QStringLiteral("user_data")));
        QCOMPARE(m_debug->lines().constLast(),
                 QStringLiteral("SplashScreen - Session invalid (multiple login detected), clearing data"));
        // Once the session is found invalid, the home data is never requested.
        QVERIFY(m_api->backend.requestsTo(QStringLiteral("/homescreen")).isEmpty());
    }

    void unreachableBackend_data()
    {
        QTest::addColumn<QString>("record");
        // The atUsername column matters only for rows that end at sign-in.
        QTest::addColumn<QString>("home"); // empty: sign-in
        QTest::addColumn<bool>("atUsername");
        QTest::addColumn<QString>("lastLine");

        QTest::newRow("record with a name")
            << "{\"name\":\"Asha\",\"email\":null}"
            << "Asha" << false << "SplashScreen - Navigating to home: userName=Asha";
        QTest::newRow("no record")
            << ""
            << "" << false << "SplashScreen - No cached user data and API unreachable, routing to login";
        QTest::newRow("empty record")
            << "{}"
            << "" << false << "SplashScreen - No cached user data and API unreachable, routing to login";
        // A record without a usable name routes to the username step, even though the log still
        // says it is navigating home with that name.
        QTest::newRow("e-mail but no name") << "{\"email\":\"a@x\"}"
                                            << "" << true << "SplashScreen - Navigating to home: userName=";
        QTest::newRow("blank name") << "{\"name\":\"  \"}"
                                    << "" << true << "SplashScreen - Navigating to home: userName=  ";
        // A numeric name is turned into the text "42" and still goes home.
        QTest::newRow("numeric name") << "{\"name\":42}"
                                      << "42" << false << "SplashScreen - Navigating to home: userName=42";
    }

    void unreachableBackend()
    {
        QFETCH(QString, record);
        QFETCH(QString, home);
        QFETCH(bool, atUsername);
        m_api->signIn();
        if (!record.isEmpty())
            m_api->stores.preferences.setString(QStringLiteral("user_data"), record);
        // Dropping both calls makes the session check fail with a network error and the home data
        // fail as well.
        m_api->backend.misbehave(QStringLiteral("/auth/check-session"), Misbehaviour::dropped());
        m_api->backend.misbehave(QStringLiteral("/homescreen"), Misbehaviour::dropped());
        m_controller->start();
        m_clock->advance(3s);
        // Exactly one navigation may happen, to one of the two routes.
        QTRY_COMPARE(m_home->count() + m_signIn->count(), 1);
        if (home.isEmpty()) {
            QCOMPARE(m_signIn->count(), 1);
            QCOMPARE(m_signIn->at(0).at(0).toBool(), atUsername);
        } else {
            QCOMPARE(m_home->at(0).at(0).toString(), home);
        }
        QTEST(m_debug->lines().constLast(), "lastLine");
        // The third log line is the session-check result, reporting the network error.
        QVERIFY(m_debug->lines().at(2).startsWith(
            QLatin1String("SplashScreen - Session check result: {success: false, invalidSession: false, "
                          "message: Network error: ")));
        // A failure result of the home data is not logged; only errors and time-outs are.
        QVERIFY(!m_debug->anyContains(QStringLiteral("Failed to refresh button visibility")));
        // A network failure keeps the stored token.
        QVERIFY(m_api->stores.secure.contains(QStringLiteral("auth_token")));
    }

    void refusedConnectionsWithoutRecord_data()
    {
        QTest::addColumn<bool>("token");
        QTest::addColumn<bool>("savedCredentials");
        QTest::newRow("stored token") << true << false;
        QTest::newRow("saved credentials") << false << true;
        QTest::newRow("token and saved credentials") << true << true;
    }

    // A backend that refuses every connection, and no stored record: whatever else is stored,
    // the road ends at the sign-in screen's phone-number step, never at home.
    void refusedConnectionsWithoutRecord()
    {
        QFETCH(bool, token);
        QFETCH(bool, savedCredentials);
        // Listening on a free local port and then closing it leaves a port that refuses
        // connections.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        HttpApiClient refusing(QStringLiteral("http://127.0.0.1:%1").arg(port));
        // Every API call now goes to the refusing client instead of the fake backend.
        ApiService::setInstance(&refusing);
        if (token)
            QCoro::waitFor(m_api->stores.secure.write(QStringLiteral("auth_token"), QStringLiteral("t0ken")));
        if (savedCredentials) {
            m_api->stores.preferences.setBool(QStringLiteral("remember_me"), true);
            QCoro::waitFor(
                m_api->stores.secure.write(QStringLiteral("saved_username"), QStringLiteral("asha")));
            QCoro::waitFor(
                m_api->stores.secure.write(QStringLiteral("saved_password"), QStringLiteral("pa55word")));
        }
        m_controller->start();
        m_clock->advance(3s);
        QTRY_COMPARE(m_home->count() + m_signIn->count(), 1);
        // The fixture's client is put back before `refusing` goes out of scope at the end of this
        // function.
        ApiService::setInstance(&m_api->client);
        QCOMPARE(m_home->count(), 0);
        QCOMPARE(m_signIn->at(0).at(0).toBool(), false);
        QVERIFY(!m_api->stores.preferences.contains(QStringLiteral("user_data")));
        // The final log line is checked only in rows that have a stored token.
        if (token) {
            QCOMPARE(
                m_debug->lines().constLast(),
                QStringLiteral("SplashScreen - No cached user data and API unreachable, routing to login"));
        }
    }

    void slowSessionCheckCountsAsValid()
    {
        m_api->signIn();
        // The check-session reply is held back for 2 s.
        m_api->backend.misbehave(QStringLiteral("/auth/check-session"), Misbehaviour::delayedBy(2s));
        m_controller->start();
        m_clock->advance(3s);
        QTRY_VERIFY(!m_api->backend.requestsTo(QStringLiteral("/auth/check-session")).isEmpty());
        // Five more seconds on the fake clock let the controller give up on the check before any
        // reply. It then treats the session as valid and uses the cached data.
        m_clock->advance(5s);
        QTRY_COMPARE(m_home->count(), 1);
        QCOMPARE(m_home->at(0).at(0).toString(), QStringLiteral("Asha Rao"));
        QCOMPARE(m_debug->lines().mid(2),
                 (QStringList{QStringLiteral("SplashScreen - Session check timed out, using cached data"),
                              QStringLiteral("SplashScreen - Session check result: {success: true}")}));
    }

    void slowHomeDataFallsBackOnTheRecord()
    {
        m_api->signIn();
        m_api->stores.preferences.setString(QStringLiteral("user_data"),
                                            QStringLiteral("{\"name\":\"Cached\"}"));
        m_api->backend.misbehave(QStringLiteral("/homescreen"), Misbehaviour::delayedBy(2s));
        m_controller->start();
        m_clock->advance(3s);
        QTRY_VERIFY(!m_api->backend.requestsTo(QStringLiteral("/homescreen")).isEmpty());
        m_clock->advance(5s);
        QTRY_COMPARE(m_home->count(), 1);
        QCOMPARE(m_home->at(0).at(0).toString(), QStringLiteral("Cached"));
        // The first three lines, token, record and session result, are skipped.
        QCOMPARE(m_debug->lines().mid(3),
                 (QStringList{QStringLiteral(
                                  "SplashScreen - Failed to refresh button visibility: no reply within 5 s"),
                              QStringLiteral("SplashScreen - Navigating to home: userName=Cached")}));
        // The late answer changes nothing.
        QTest::qWait(2200);
        QCOMPARE(m_home->count(), 1);
        QCOMPARE(m_api->stores.preferences.getString(QStringLiteral("user_data")),
                 QStringLiteral("{\"name\":\"Cached\"}"));
    }

    void blankNameFromHomeDataGoesToUsername()
    {
        m_api->signIn();
        // A name of spaces only counts as blank and leads to the username step.
        m_api->backend.user(m_api->userId)->name = QStringLiteral("   ");
        m_controller->start();
        m_clock->advance(3s);
        QTRY_COMPARE(m_signIn->count(), 1);
        QCOMPARE(m_signIn->at(0).at(0).toBool(), true);
        QCOMPARE(m_home->count(), 0);
    }

    void versionLabel()
    {
        QSignalSpy changed(m_controller.get(), &SplashController::versionLabelChanged);
        m_controller->start();
        // With the gate closed the label stays empty, even after the event loop has run.
        QTest::qWait(20);
        QCOMPARE(m_controller->versionLabel(), QString());
        m_packageInfo.open();
        QTRY_COMPARE(changed.count(), 1);
        // The label combines the version and the build number as "v1.0.10 (10)".
        QCOMPARE(m_controller->versionLabel(), QStringLiteral("v1.0.10 (10)"));
    }

private:
    // Each of these is rebuilt in init for every test.
    std::unique_ptr<ApiFixture> m_api;
    std::unique_ptr<FakeClock> m_clock;
    std::unique_ptr<DebugCapture> m_debug;
    std::unique_ptr<SplashController> m_controller;
    std::unique_ptr<QSignalSpy> m_home;
    std::unique_ptr<QSignalSpy> m_signIn;
    // This lives as long as the test object and is not rebuilt in init.
    GatedPackageInfo m_packageInfo;
};

// No widgets are involved, so the generated main uses a core application without a GUI.
QTEST_GUILESS_MAIN(TestSplashController)
#include "tst_splash_controller.moc"
