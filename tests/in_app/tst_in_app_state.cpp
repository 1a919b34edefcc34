// The in-app browser's state against a fake web view controller and a fake clock: sign-in
// completion, progress throttling, back, permissions, the error view and the style rules.
#include "config/built_in_settings.h"
#include "screens/in_app_browser/in_app_page_scripts.h"
#include "screens/in_app_browser/in_app_webview_state.h"
#include "support/api_fixture.h"
#include "support/fake_clock.h"
#include "support/fake_host_lookup.h"
#include "support/fake_web_view_controller.h"
#include "support/task_capture.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace tamsu;
using namespace tamsu::test;
using namespace std::chrono_literals;

// The data-driven permission test needs these two types as QTest column types, and QTest columns
// only accept types registered with the meta-type system.
Q_DECLARE_METATYPE(QList<tamsu::PermissionResource>)
Q_DECLARE_METATYPE(tamsu::PermissionAnswer)

namespace {

// Test addresses are built from the configured hosts, so the rows follow the built-in settings
// rather than spelling out host names.
const QString kAccounts = QString::fromLatin1(builtin::kGoogleAccountsHost);
const QString kAccountManagement = QString::fromLatin1(builtin::kGoogleAccountManagementHost);

// The state is handed this share handler so that no test can bring up a share sheet; every share
// request finishes at once with `unavailable`.
QCoro::Task<ShareResult> noSheet(ShareRequest)
{
    co_return ShareResult::unavailable;
}

// Picks out the main page script by a marker in its source, so tests can check which script ran
// without comparing whole script texts.
bool isMainScript(const QString &source)
{
    return source.contains(QLatin1String("tamsu-hide-styles"));
}

} // namespace

class TestInAppState : public QObject {
    Q_OBJECT
private:
    // Time moves only when a test calls `advance`, so the sign-in wait and the progress throttle
    // can be checked at exact moments. It is not reset in `init`, so each test measures only steps
    // from its own start.
    FakeClock m_clock;
    // This controller records every load, back, pause and resume call, the scripts it was asked to
    // evaluate and the handlers registered on it. `init` replaces it before each test, so those
    // records start empty.
    FakeWebViewController m_page;
    // Every host resolves at once: recovery reloads without waiting.
    FakeHostLookup m_lookup;

    // The state always starts at the accounts host's `/start` address and uses the fake clock and
    // the share handler that answers `unavailable`. Passing `created = false` leaves the web view
    // unattached, which the back test needs.
    std::unique_ptr<InAppWebViewState> makeState(bool hasOnClose, bool created = true)
    {
        auto state = std::make_unique<InAppWebViewState>(
            InAppWebViewState::Options{
                QUrl(QStringLiteral("https://") + kAccounts + QStringLiteral("/start")), hasOnClose, true},
            noSheet, m_clock);
        // Attaching the controller is what registers the page handlers and lets back navigation
        // reach the page.
        if (created)
            state->onCreated(&m_page);
        return state;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Any host resolves at once to the loopback address, so a retry reload never waits on a
        // lookup.
        m_lookup.answer = [](const QString &) { return FakeHostLookup::found(QStringLiteral("127.0.0.1")); };
        HostLookup::setInstance(&m_lookup);
    }
    // Clears the global lookup instance before the test object, and with it `m_lookup`, is
    // destroyed.
    void cleanupTestCase() { HostLookup::setInstance(nullptr); }
    void init() { m_page = FakeWebViewController(); }

    // Success depends on both the host and the path and query. For example,
    // `/ServiceLogin?service=mail` counts as success but bare `/ServiceLogin` does not, and a
    // matching path on an unrelated host counts as failure.
    void signInSuccessAddresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("success");
        QTest::newRow("account management")
            << QStringLiteral("https://") + kAccountManagement + QStringLiteral("/?pli=1") << true;
        QTest::newRow("consent") << QStringLiteral("https://") + kAccounts +
                                        QStringLiteral("/signin/oauth/consent?x=1")
                                 << true;
        QTest::newRow("approval") << QStringLiteral("https://") + kAccounts +
                                         QStringLiteral("/o/oauth2/approval/v2")
                                  << true;
        QTest::newRow("service login")
            << QStringLiteral("https://") + kAccounts + QStringLiteral("/ServiceLogin?service=mail") << true;
        QTest::newRow("session info")
            << QStringLiteral("https://") + kAccounts + QStringLiteral("/CheckCookie?checkSessionInfo=1")
            << true;
        QTest::newRow("reauth") << QStringLiteral("https://") + kAccounts +
                                       QStringLiteral("/x?reauthProofToken=abc")
                                << true;
        QTest::newRow("identifier step")
            << QStringLiteral("https://") + kAccounts + QStringLiteral("/signin/v2/identifier") << false;
        QTest::newRow("service login without query")
            << QStringLiteral("https://") + kAccounts + QStringLiteral("/ServiceLogin") << false;
        QTest::newRow("marker on another host")
            << QStringLiteral("https://www.example.org/ManageAccount") << false;
    }

    void signInSuccessAddresses()
    {
        QFETCH(QString, address);
        QFETCH(bool, success);
        // The check is a static function on the address text alone, so no state or web view is
        // needed.
        QCOMPARE(InAppWebViewState::isSignInSuccessUrl(address), success);
    }

    // Two load stops at success addresses within the wait close the screen once, and the
    // second runs no main page script.
    void signInCompletionClosesOnce()
    {
        auto state = makeState(true);
        QSignalSpy close(state.get(), &InAppWebViewState::backToHomeRequested);
        const QUrl first(QStringLiteral("https://") + kAccounts + QStringLiteral("/signin/oauth/consent"));
        const QUrl second(QStringLiteral("https://") + kAccountManagement + QStringLiteral("/"));
        // The first load stop is at t = 0 ms and the second at t = 500 ms. Neither closes the
        // screen at once, and neither evaluates a script yet.
        auto one = captureDone(state->onLoadStop(first));
        m_clock.advance(500ms);
        auto two = captureDone(state->onLoadStop(second));
        QCOMPARE(close.count(), 0);
        QCOMPARE(m_page.evaluatedScripts.size(), 0);

        // At t = 800 ms the wait has ended: exactly one close is requested and the state marks
        // sign-in as handled, even though two success addresses were seen.
        m_clock.advance(300ms);
        QCOMPARE(close.count(), 1);
        QVERIFY(state->signInHandled());
        QTRY_VERIFY(*one);
        // The second load stop's task finishes only after a further 500 ms, at t = 1300 ms. Over
        // both load stops, exactly one script was evaluated, and it is the main script.
        m_clock.advance(500ms);
        QTRY_VERIFY(*two);
        QCOMPARE(close.count(), 1);
        QCOMPARE(m_page.evaluatedScripts.size(), 1);
        QVERIFY(isMainScript(m_page.evaluatedScripts.first()));

        // Never again for this screen.
        auto three = captureDone(state->onLoadStop(first));
        // Once sign-in has been handled, a later success address asks for no further close, even
        // after a full second.
        m_clock.advance(1s);
        QTRY_VERIFY(*three);
        QCOMPARE(close.count(), 1);
    }

    void signInAddressWithoutOnCloseIsAnOrdinaryLoadStop()
    {
        auto state = makeState(false);
        QSignalSpy close(state.get(), &InAppWebViewState::backToHomeRequested);
        auto done = captureDone(state->onLoadStop(QUrl(QStringLiteral("https://") + kAccountManagement)));
        QTRY_VERIFY(*done);
        QCOMPARE(close.count(), 0);
        // No pending timer shows that, without an on-close handler, no sign-in wait is scheduled
        // at all.
        QCOMPARE(m_clock.pendingTimers(), 0);
        QCOMPARE(m_page.evaluatedScripts.size(), 1);
    }

    void loadStopClearsTheLayers()
    {
        auto state = makeState(true);
        // This error has the flag set to true. Unlike the false flag in the next test, it brings
        // up the error view and ends the loading state.
        state->handleLoadError(LoadError{QUrl(QStringLiteral("https://a.example/")), true,
                                         QStringLiteral("net::ERR_FAILED"), -2});
        QVERIFY(state->hasError());
        QVERIFY(!state->isLoading());
        // Retrying hides the error view, moves the state to connecting and leaves `retryCount` at
        // 0.
        state->retry();
        QVERIFY(!state->hasError());
        QVERIFY(state->isConnecting());
        QCOMPARE(state->retryCount(), 0);
        // The reload goes to the starting address from the options, not to the address that
        // failed.
        QCOMPARE(m_page.calls.last(), QStringLiteral("load ") + state->options().url.toString());
        // A load stop at any address clears all three layers: connecting, loading and error.
        auto done = captureDone(state->onLoadStop(QUrl(QStringLiteral("https://a.example/"))));
        QTRY_VERIFY(*done);
        QVERIFY(!state->isConnecting());
        QVERIFY(!state->isLoading());
        QVERIFY(!state->hasError());
    }

    void subResourceErrorLeavesThePage()
    {
        auto state = makeState(true);
        // With the flag set to false, a failed image load leaves the page visible and shows no
        // error view.
        state->handleLoadError(LoadError{QUrl(QStringLiteral("https://a.example/x.png")), false,
                                         QStringLiteral("net::ERR_FAILED"), -2});
        QVERIFY(!state->hasError());
    }

    // Progress values reach the state at most every 100 ms; the final one always does.
    void progressIsThrottled()
    {
        auto state = makeState(true);
        QSignalSpy changed(state.get(), &InAppWebViewState::changed);
        // Trace of the throttle. At 0 ms, 0.1 is kept and `changed` fires once. At 30 ms and 60
        // ms, 0.2 and 0.3 are dropped. At 61 ms, 1.0 is kept because a final value always passes.
        // At 161 ms, 0.4 is kept because 100 ms have passed since 1.0.
        state->updateProgress(0.1);
        m_clock.advance(30ms);
        state->updateProgress(0.2);
        m_clock.advance(30ms);
        state->updateProgress(0.3);
        QCOMPARE(state->progress(), 0.1);
        QCOMPARE(changed.count(), 1);
        m_clock.advance(1ms);
        state->updateProgress(1.0);
        QCOMPARE(state->progress(), 1.0);
        m_clock.advance(100ms);
        state->updateProgress(0.4);
        QCOMPARE(state->progress(), 0.4);
    }

    void back()
    {
        auto early = makeState(true, false);
        QSignalSpy earlyClose(early.get(), &InAppWebViewState::backToHomeRequested);
        // Before a web view is attached, back does nothing at all, not even a close request.
        early->handleBack();
        QCOMPARE(earlyClose.count(), 0);

        auto state = makeState(true);
        QSignalSpy close(state.get(), &InAppWebViewState::backToHomeRequested);
        // When the page can go back, back navigates inside the page. Only when it cannot does back
        // ask to return home.
        m_page.setCanGoBack(true);
        state->handleBack();
        QCOMPARE(m_page.calls, QStringList{QStringLiteral("back")});
        QCOMPARE(close.count(), 0);
        m_page.setCanGoBack(false);
        state->handleBack();
        QCOMPARE(close.count(), 1);
    }

    void permissions_data()
    {
        QTest::addColumn<QList<PermissionResource>>("resources");
        QTest::addColumn<PermissionAnswer>("answer");
        QTest::newRow("camera") << QList{PermissionResource::camera} << PermissionAnswer::deny;
        QTest::newRow("microphone") << QList{PermissionResource::microphone} << PermissionAnswer::deny;
        // The last row shows that camera together with notifications is answered `prompt`, not
        // `deny`. Only the requests made up of camera or microphone alone are denied.
        QTest::newRow("camera and microphone")
            << QList{PermissionResource::cameraAndMicrophone} << PermissionAnswer::deny;
        QTest::newRow("notifications")
            << QList{PermissionResource::notifications} << PermissionAnswer::prompt;
        QTest::newRow("screen") << QList{PermissionResource::screenCapture} << PermissionAnswer::prompt;
        QTest::newRow("camera with notifications")
            << QList{PermissionResource::camera, PermissionResource::notifications}
            << PermissionAnswer::prompt;
    }

    void permissions()
    {
        QFETCH(QList<PermissionResource>, resources);
        QFETCH(PermissionAnswer, answer);
        QCOMPARE(InAppWebViewState::permissionAnswer(
                     PermissionRequest{QUrl(QStringLiteral("https://a.example")), resources}),
                 answer);
    }

    void pageHandlersAreRegistered()
    {
        auto state = makeState(true);
        // `QVERIFY2` reports the name of whichever of the five handlers is missing from the
        // controller.
        for (const char *name : {"shareHandler", "shareMultipleHandler", "downloadHandler",
                                 "downloadMultipleHandler", "NativeDownloadChannel"})
            QVERIFY2(m_page.hasHandler(QString::fromLatin1(name)), name);
        QVERIFY(state->webViewCreated());
    }

    void lifecyclePausesAndResumes()
    {
        auto state = makeState(true);
        // Going inactive pauses the page and becoming active resumes it, recorded in that order.
        state->onApplicationStateChanged(Qt::ApplicationInactive);
        state->onApplicationStateChanged(Qt::ApplicationActive);
        QCOMPARE(m_page.calls, (QStringList{QStringLiteral("pause"), QStringLiteral("resume")}));
    }

    // The backend's lists replace both default lists; without a session the defaults stay.
    void styleRulesFromTheBackend()
    {
        // The fixture provides the backend and the session. The signed-out state lives in its own
        // block, so it is gone before `signIn` is called.
        ApiFixture api;
        {
            auto signedOut = makeState(true);
            // Without a session the fetch still finishes but does not count as fetched. The
            // defaults stay in place: 15 hide selectors and 6 style rules.
            auto done = captureDone(signedOut->fetchStyleRules());
            QTRY_VERIFY(*done);
            QVERIFY(!signedOut->styleRulesFetched());
            QCOMPARE(signedOut->hideSelectors().size(), 15);
            QCOMPARE(int(signedOut->styleRules().size()), 6);
        }
        api.signIn();
        // The backend's lists replace the defaults outright and are not merged with them. An empty
        // rule list therefore leaves 0 rules, and the selectors become exactly `.ad`.
        api.backend.setStyleRules(Json::array({".ad"}), Json::array());
        auto state = makeState(true);
        auto done = captureDone(state->fetchStyleRules());
        QTRY_VERIFY(*done);
        QVERIFY(state->styleRulesFetched());
        QCOMPARE(state->hideSelectors(), QStringList{QStringLiteral(".ad")});
        QCOMPARE(int(state->styleRules().size()), 0);
    }

    void injectedCss_data()
    {
        QTest::addColumn<QStringList>("selectors");
        QTest::addColumn<QString>("rules");
        QTest::addColumn<QString>("css");
        const QString hide = InAppPageScripts::hideDeclarations();
        // The expected CSS joins the selectors with ", " ahead of `.tamsu-hidden`, puts the hide
        // declarations in one block, and then appends each rule as "selector { styles }". For
        // example, `.a`, `#b` and rule `p` give `.a, #b, .tamsu-hidden { … } p { color: red; }`.
        QTest::newRow("no selectors, no rules")
            << QStringList() << QStringLiteral("[]")
            << QStringLiteral(".tamsu-hidden { ") + hide + QStringLiteral(" }");
        QTest::newRow("selectors and a rule")
            << QStringList{QStringLiteral(".a"), QStringLiteral("#b")}
            << QStringLiteral(R"([{"selector": "p", "styles": "color: red;"}])")
            << QStringLiteral(".a, #b, .tamsu-hidden { ") + hide + QStringLiteral(" } p { color: red; }");
        // A rule with an empty selector, with empty styles or with no styles key adds nothing, so
        // only the hidden-class block remains.
        QTest::newRow("empty selector, empty or missing styles add nothing")
            << QStringList()
            << QStringLiteral(
                   R"([{"selector": "", "styles": "x: y;"}, {"selector": "p", "styles": ""}, {"selector": "q"}])")
            << QStringLiteral(".tamsu-hidden { ") + hide + QStringLiteral(" }");
    }

    void injectedCss()
    {
        QFETCH(QStringList, selectors);
        QFETCH(QString, rules);
        QFETCH(QString, css);
        // The rule text is parsed once, and its elements are passed to the builder as a list of
        // JSON values.
        const Json parsed = Json::parse(rules.toStdString());
        QCOMPARE(InAppPageScripts::buildInjectedCSS(selectors, {parsed.begin(), parsed.end()}), css);
    }

    // A rule value that is not a text fails the build, so that load stop runs no main script.
    void ruleThatIsNotTextRunsNoMainScript()
    {
        // A number as the styles value makes the builder throw `std::runtime_error`.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, InAppPageScripts::buildInjectedCSS(
                                                         {}, {Json{{"selector", "p"}, {"styles", 3}}}));
        ApiFixture api;
        api.signIn();
        // The fetch accepts a rule whose styles value is an array and reports success. The failure
        // only appears when the CSS is built at load stop, so no script is evaluated.
        api.backend.setStyleRules(Json::array(),
                                  Json::array({Json{{"selector", "p"}, {"styles", Json::array()}}}));
        auto state = makeState(false);
        auto fetched = captureDone(state->fetchStyleRules());
        QTRY_VERIFY(*fetched);
        QVERIFY(state->styleRulesFetched());
        auto done = captureDone(state->onLoadStop(QUrl(QStringLiteral("https://a.example/"))));
        QTRY_VERIFY(*done);
        QCOMPARE(m_page.evaluatedScripts.size(), 0);
    }

    // Values reach the main script as JSON data: quotes, backslashes and line ends stay text.
    void mainScriptCarriesValuesAsData()
    {
        // The selector mixes both kinds of quote, a line break, a backslash, a closing script tag
        // and U+2028, all of which would break the script if pasted into it as raw text.
        const QString selector = QStringLiteral("a[title=\"x'y\"]\n, b\\c </script> \u2028");
        const QString source = InAppPageScripts::mainScript({selector}, {});
        QVERIFY(!source.contains(selector));
        QVERIFY(!source.contains(QChar(0x2028)));
        // The data is the argument of the script's last call. `start + 2` skips the `)(` and the
        // length drops those two characters plus the closing `);`. For a source ending in
        // `)({"selector":…});`, the slice is exactly the JSON object.
        const qsizetype start = source.lastIndexOf(QLatin1String(")({"));
        QVERIFY(start > 0);
        QVERIFY(source.endsWith(QLatin1String(");")));
        const std::string literal = source.mid(start + 2, source.size() - start - 4).toStdString();
        const Json data = Json::parse(literal);
        QCOMPARE(QString::fromStdString(data.at("selector").get<std::string>()), selector);
    }
};

// Runs the tests without a GUI application, since the state and the fake controller need no
// widgets.
QTEST_GUILESS_MAIN(TestInAppState)
#include "tst_in_app_state.moc"
