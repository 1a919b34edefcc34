/*
 * Runs the application's WebView against a local PageServer, checking behaviour end to end. Each
 * test slot makes a shown 640×480 view through makeView, passing a WebEventRecorder whose
 * callbacks record every event and supply the test's answers. It waits for the recorder to receive
 * the controller, loads pages the server serves, and then checks the recorded events, the results
 * of scripts run through the bridge, and the server's request log. The storage path, the page
 * server, its pages and the watchdog timing are set once in initTestCase and shared by all slots.
 * Pages registered inside a test stay registered for later tests. Slots that change process-wide
 * settings (watchdog timing, pending-window release delay) put them back before they return.
 */
#include "config/built_in_settings.h"
#include "platform/web/cookie_mirror.h"
#include "platform/web/pending_windows.h"
#include "platform/web/permission_prompt.h"
#include "platform/web/renderer_watchdog.h"
#include "platform/web/spare_page.h"
#include "platform/web/user_agent.h"
#include "platform/web/web_engine_profile.h"
#include "platform/web/web_profile.h"
#include "platform/web/web_view.h"
#include "support/page_server.h"
#include "support/scheme_catcher.h"
#include "support/task_capture.h"
#include "support/web_event_recorder.h"
#include "ui/page_stack.h"
#include "ui/transition_overlay.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>

using namespace tamsu;
using namespace tamsu::test;
using namespace std::chrono_literals;

namespace {

// Generous: a busy two-core machine may take long to start the web engine.
constexpr int kTimeout = 60000;

// The arguments of each call of a handler, as the page passed them.
struct HandlerCalls {
    // Arguments of each call, appended in arrival order; each entry is the JSON array the page
    // passed, so tests check both how many calls arrived and what they carried.
    QList<nlohmann::json> calls;
    // Returns a closure that records the call and returns the fixed answer. The closure holds this
    // object by pointer, so the HandlerCalls must stay alive as long as the handler can still be
    // called. The default answer is JSON null.
    ScriptHandler handler(nlohmann::json answer = nullptr)
    {
        // The answer is captured by value, so every call returns the same JSON, for example true
        // for calls.handler(true).
        return [this, answer](const nlohmann::json &arguments) {
            calls << arguments;
            return answer;
        };
    }
    // Full JSON equality of the whole argument array, so the order of the arguments and their
    // nesting both matter.
    bool contains(const nlohmann::json &arguments) const { return calls.contains(arguments); }
};

// json::array keeps the outer list an array even when its elements look like key/value pairs. For
// example, args({frameOrigin, {{"echoed", sent}}}) is a two-element array whose second element is
// an object. A plain braced json would have been read as an object.
nlohmann::json args(nlohmann::json::initializer_list_t values)
{
    return nlohmann::json::array(values);
}

// Compact dump, with object keys in sorted order because the default nlohmann::json stores objects
// in a std::map. Comparing these strings makes QCOMPARE print readable JSON when a check fails.
QString text(const nlohmann::json &value)
{
    return QString::fromStdString(value.dump());
}

// Wraps the whole list in one array before dumping, so a list holding one call with arguments [1]
// becomes "[[1]]" and the entire list compares as one string.
QString text(const QList<nlohmann::json> &values)
{
    return text(nlohmann::json(std::vector<nlohmann::json>(values.cbegin(), values.cend())));
}

} // namespace

// Test object whose fields outlive every slot: the profile storage, the download directory and the
// page server are made once and used by all tests.
class TestWebView : public QObject {
    Q_OBJECT
private:
    // Its "profile" subdirectory becomes the storage path of the shared WebProfile in
    // initTestCase; QTemporaryDir removes it when the test object is destroyed.
    QTemporaryDir m_storage;
    // Becomes the engine's download path in the download tests, which expect it to stay empty.
    QTemporaryDir m_downloads;
    // Serves the test pages over HTTP, plus a second origin and the configured hosts, and records
    // each request by path so tests can check what reached the network.
    PageServer m_server;

    // Makes a view with the recorder's callbacks, sized 640×480 and shown. Pixel checks at
    // (400,300), the centre click at (320,240) and the screenshot size all rely on that size. The
    // caller owns the view through the returned pointer; the controller arrives later through the
    // recorder.
    std::unique_ptr<WebView> makeView(WebEventRecorder &recorder, WebViewOptions options = {})
    {
        auto view = std::make_unique<WebView>(std::move(options), recorder.callbacks());
        view->resize(640, 480);
        view->show();
        return view;
    }

    // Runs the script task and spins the event loop until its result arrives. After kTimeout it
    // returns a failed result with the error "timed out", so callers that check .ok fail instead
    // of waiting forever. The captured result is a pointer to an optional, hence the double
    // dereference.
    ScriptResult evaluate(WebViewController *controller, const QString &source)
    {
        auto result = captureResult(controller->evaluateJavascript(source));
        if (!waitUntil([&] { return result->has_value(); }, kTimeout))
            return ScriptResult{false, nullptr, QStringLiteral("timed out")};
        return **result;
    }

    static QString host(const char *origin) { return QUrl(QString::fromLatin1(origin)).host(); }

private Q_SLOTS:
    // Runs once before the first slot, so the storage path, the page server, its host mapping and
    // the watchdog timing are all in place before any view is made.
    void initTestCase()
    {
        QVERIFY(m_storage.isValid());
        QVERIFY(m_downloads.isValid());
        WebProfile::setStoragePath(m_storage.filePath(QStringLiteral("profile")));
        QVERIFY2(m_server.start(), "the page server needs the openssl tool");
        // Points the engine at the page server for these two hosts. The cookie test loads the
        // accounts host over https and expects the page server to answer it.
        m_server.configureWebEngine(
            {host(builtin::kGeminiOrigin), QString::fromLatin1(builtin::kGoogleAccountsHost)});
        // Generous enough that a healthy page on a busy machine still answers in time.
        RendererWatchdog::setTiming(200ms, 5000ms);

        // /first and /second carry titles that the title checks wait for, /untitled tests the
        // empty title, and /blank is a neutral page for tests that only need a document to run
        // scripts in.
        m_server.setPage(QStringLiteral("/first"),
                         "<html><head><title>First</title></head><body>one</body></html>");
        m_server.setPage(QStringLiteral("/second"),
                         "<html><head><title>Second</title></head><body>two</body></html>");
        m_server.setPage(QStringLiteral("/untitled"), "<html><body>no title</body></html>");
        m_server.setPage(QStringLiteral("/blank"), "<html><body></body></html>");
        m_server.setPage(QStringLiteral("/popup"),
                         "<html><head><title>Popup</title></head><body>popup</body></html>");
        // ServedPage holds the body, the content type, the status code and any extra headers; this
        // one answers with status 404 and a body, for the HTTP error test.
        m_server.setPage(QStringLiteral("/missing"),
                         ServedPage{"<title>Gone</title>gone", "text/html", 404, {}});
    }

    // Covers the whole lifecycle of one view: the load events, the title, the progress, back,
    // forward and reload, and a refused empty address.
    void loadEventsTitleProgressAndHistory()
    {
        WebEventRecorder recorder;
        auto view = makeView(recorder);
        QVERIFY(recorder.waitForController());
        // The controller delivered by the callback is the same object the view itself returns.
        QCOMPARE(recorder.controller, view->controller());
        QVERIFY(!recorder.controller->canGoBack());

        const QUrl first = m_server.httpUrl(QStringLiteral("/first"));
        QVERIFY(recorder.controller->loadUrl(first).ok);
        QVERIFY(recorder.waitForLoadStop(first));
        // The first load start recorded is the address that was asked for, with no redirect or
        // placeholder before it.
        QCOMPARE(recorder.loadStarts.first(), first);
        QVERIFY(recorder.historyUpdates.contains(first));
        QTRY_VERIFY_WITH_TIMEOUT(recorder.titles.contains(QStringLiteral("First")), kTimeout);
        // Progress ends at 100 once the load has stopped.
        QCOMPARE(recorder.progress.last(), 100);
        QCOMPARE(recorder.controller->url(), first);

        // A navigation that the page starts without a user's gesture makes the engine skip
        // the entry before it when going back, so the second page is loaded by address.
        const QUrl second = m_server.httpUrl(QStringLiteral("/second"));
        QVERIFY(recorder.controller->loadUrl(second).ok);
        QVERIFY(recorder.waitForLoadStop(second));
        QVERIFY(recorder.historyUpdates.contains(second));
        QVERIFY(recorder.controller->canGoBack());

        // Cleared because first is already recorded as stopped. Without this, the wait after
        // goBack would succeed at once on the old entry.
        recorder.loadStops.clear();
        recorder.controller->goBack();
        QVERIFY(recorder.waitForLoadStop(first));
        recorder.controller->goForward();
        QVERIFY(recorder.waitForLoadStop(second));

        // Cleared again so the wait sees the stop that the reload itself produces; second is
        // already recorded.
        recorder.loadStops.clear();
        QVERIFY(recorder.controller->reload().ok);
        QVERIFY(recorder.waitForLoadStop(second));

        // A document without a title reports an empty one, not its address.
        const QUrl untitled = m_server.httpUrl(QStringLiteral("/untitled"));
        QVERIFY(recorder.controller->loadUrl(untitled).ok);
        QVERIFY(recorder.waitForLoadStop(untitled));
        // The most recent title reported for /untitled is the empty string.
        QTRY_COMPARE_WITH_TIMEOUT(recorder.titles.last(), QString(), kTimeout);

        // An empty address is refused at once: the call reports not ok.
        QVERIFY(!recorder.controller->loadUrl(QUrl()).ok);
    }

    // A spare page made ahead of need serves the next view without a window of its own, with
    // that view's scripts and bridge, and leaves nothing in its history; the view after it makes
    // a page of its own.
    void aSparePageServesTheNextView()
    {
        // Made before the view, so the view's construction can take it.
        SparePage::prepare();
        WebEventRecorder recorder;
        WebViewOptions options;
        // The flag on a user script selects main frame only (true) or every frame (false), as the
        // frames test shows. This script reports the path through the bridge as soon as the
        // document starts.
        options.userScripts = {{QStringLiteral("tamsuBridge.callHandler('seen', location.pathname);"), true}};
        auto view = makeView(recorder, options);
        // Nothing is left to take, so the view just made consumed the spare page.
        QVERIFY(!SparePage::take());
        QVERIFY(recorder.waitForController());
        HandlerCalls seen;
        recorder.controller->addJavaScriptHandler(QStringLiteral("seen"), seen.handler());

        const QUrl first = m_server.httpUrl(QStringLiteral("/first"));
        QVERIFY(recorder.controller->loadUrl(first).ok);
        QVERIFY(recorder.waitForLoadStop(first));
        // Exactly one load start, for first: whatever the spare page did before it was taken is
        // not reported.
        QCOMPARE(recorder.loadStarts, QList<QUrl>{first});
        QTRY_VERIFY_WITH_TIMEOUT(recorder.titles.contains(QStringLiteral("First")), kTimeout);
        // The user script ran in the spare page with the bridge in place, even though the handler
        // was added after the view was made.
        QTRY_VERIFY_WITH_TIMEOUT(seen.contains(args({"/first"})), kTimeout);
        // The spare page brings no history entry of its own, so there is nothing to go back to.
        QVERIFY(!recorder.controller->canGoBack());

        WebEventRecorder otherRecorder;
        // No new spare was prepared, so this view must make a page of its own, distinct from the
        // first.
        auto other = makeView(otherRecorder);
        QVERIFY(other->webPage() != view->webPage());
    }

    // Checks that initialUrl alone starts a load: no loadUrl call is made and the test does not
    // wait for the controller.
    void initialAddressLoadsWithoutAController()
    {
        WebEventRecorder recorder;
        const QUrl first = m_server.httpUrl(QStringLiteral("/first"));
        WebViewOptions options;
        // The view is expected to load this address by itself once it is made.
        options.initialUrl = first;
        auto view = makeView(recorder, options);
        QVERIFY(recorder.waitForLoadStop(first));
    }

    // Results come back as JSON. The object row shows keys in sorted order ("a" before "b") though
    // the script wrote "b" first. Both undefined and a thrown error give null while the result
    // stays ok.
    void evaluatesScriptsWithJsonResults_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("expected");
        QTest::newRow("integer") << "20 + 22"
                                 << "42";
        QTest::newRow("fraction") << "1 / 4"
                                  << "0.25";
        QTest::newRow("text") << "'tam' + 'su'"
                              << "\"tamsu\"";
        QTest::newRow("object") << "({b: [true, null, 'x'], a: 1})"
                                << R"({"a":1,"b":[true,null,"x"]})";
        QTest::newRow("undefined is null") << "undefined"
                                           << "null";
        QTest::newRow("a thrown error is null") << "throw new Error('no')"
                                                << "null";
        QTest::newRow("statements give their last value") << "var t = 2; t * 3"
                                                          << "6";
    }
    // Each row gets a fresh view with /blank loaded before the script runs.
    void evaluatesScriptsWithJsonResults()
    {
        QFETCH(QString, script);
        QFETCH(QString, expected);
        WebEventRecorder recorder;
        auto view = makeView(recorder);
        QVERIFY(recorder.waitForController());
        const QUrl blank = m_server.httpUrl(QStringLiteral("/blank"));
        recorder.controller->loadUrl(blank);
        QVERIFY(recorder.waitForLoadStop(blank));
        const ScriptResult result = evaluate(recorder.controller, script);
        // Must hold even for the throwing row; the error text is printed if it fails.
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(QString::fromStdString(result.value.dump()), expected);
    }

    void userScriptsRunAtDocumentStartInEveryFrameOrTheMainFrameOnly()
    {
        // The head script reports window.__order with 'page' appended, which shows which injected
        // scripts ran before it. One iframe is same-origin (/child); the other is on the server's
        // second origin.
        m_server.setPage(
            QStringLiteral("/frames"),
            "<html><head><script>tamsuBridge.callHandler('order', window.__order.concat(['page']));"
            "</script></head><body><iframe src='/child'></iframe><iframe src='" +
                m_server.otherOriginUrl(QStringLiteral("/child")).toEncoded() + "'></iframe></body></html>");
        m_server.setPage(QStringLiteral("/child"), "<html><body>child</body></html>");

        WebEventRecorder recorder;
        WebViewOptions options;
        // The first script runs in every frame and pushes 'every' onto window.__order. The second
        // runs in the main frame only. Both report their kind, the frame's origin and whether the
        // frame is the top one.
        options.userScripts = {
            {QStringLiteral("(window.__order = window.__order || []).push('every');"
                            "tamsuBridge.callHandler('seen', 'every', location.origin, window === top);"),
             false},
            {QStringLiteral("tamsuBridge.callHandler('seen', 'main', location.origin, window === top);"),
             true},
        };
        auto view = makeView(recorder, options);
        QVERIFY(recorder.waitForController());
        HandlerCalls seen;
        HandlerCalls order;
        recorder.controller->addJavaScriptHandler(QStringLiteral("seen"), seen.handler());
        recorder.controller->addJavaScriptHandler(QStringLiteral("order"), order.handler());
        recorder.controller->loadUrl(m_server.httpUrl(QStringLiteral("/frames")));

        // Origin without a path, to match location.origin as the page reports it, which has no
        // trailing slash.
        const std::string origin = m_server.httpUrl(QString()).toString(QUrl::RemovePath).toStdString();
        const std::string other = m_server.otherOriginUrl(QString()).toString(QUrl::RemovePath).toStdString();
        // Four calls: 'every' and 'main' in the top frame, plus 'every' in each of the two
        // iframes. The main-only script stays out of the iframes.
        QTRY_COMPARE_WITH_TIMEOUT(seen.calls.size(), 4, kTimeout);
        QVERIFY(seen.contains(args({"every", origin, true})));
        QVERIFY(seen.contains(args({"main", origin, true})));
        QVERIFY(seen.contains(args({"every", origin, false})));
        QVERIFY(seen.contains(args({"every", other, false})));
        // The injected script ran before the page's first inline script, bridge in place.
        QTRY_COMPARE_WITH_TIMEOUT(order.calls.size(), 1, kTimeout);
        // A single call whose argument is ["every","page"]: the every-frame script had pushed its
        // entry before the page's inline script read the array.
        QCOMPARE(text(order.calls.first()), text(args({nlohmann::json::array({"every", "page"})})));
    }

    void bridgeCallsHandlersWithArgumentListsInEveryFrame()
    {
        // The same script runs in each frame. It calls echo with four mixed arguments, calls a
        // handler that does not exist, and calls one that throws. It relays each answer to
        // 'answer' together with the frame's origin.
        const QByteArray callScript =
            "<script>"
            "tamsuBridge.callHandler('echo', 1, 'two', {three: 3.5}, [null, true]).then(function (answer) {"
            "  return tamsuBridge.callHandler('answer', location.origin, answer); });"
            "tamsuBridge.callHandler('missing', 1).then(function (answer) {"
            "  return tamsuBridge.callHandler('answer', location.origin, 'missing', answer); });"
            "tamsuBridge.callHandler('throws').then(function (answer) {"
            "  return tamsuBridge.callHandler('answer', location.origin, 'throws', answer); });"
            "</script>";
        // Three frames run the script: the top page, a same-origin iframe and an iframe on the
        // other origin.
        m_server.setPage(QStringLiteral("/bridge"),
                         "<html><body>" + callScript + "<iframe src='/bridge-child'></iframe>" +
                             "<iframe src='" +
                             m_server.otherOriginUrl(QStringLiteral("/bridge-child")).toEncoded() +
                             "'></iframe></body></html>");
        m_server.setPage(QStringLiteral("/bridge-child"), "<html><body>" + callScript + "</body></html>");

        WebEventRecorder recorder;
        auto view = makeView(recorder);
        QVERIFY(recorder.waitForController());
        HandlerCalls echo;
        HandlerCalls answers;
        // The echo handler answers with an object wrapping what it received, so the relayed answer
        // shows that the arguments made the round trip.
        recorder.controller->addJavaScriptHandler(QStringLiteral("echo"),
                                                  [&echo](const nlohmann::json &arguments) {
                                                      echo.calls << arguments;
                                                      return nlohmann::json{{"echoed", arguments}};
                                                  });
        recorder.controller->addJavaScriptHandler(QStringLiteral("answer"), answers.handler());
        // A handler that throws; the checks below expect the page to see null as its answer.
        recorder.controller->addJavaScriptHandler(
            QStringLiteral("throws"),
            [](const nlohmann::json &) -> nlohmann::json { throw std::runtime_error("handler failure"); });
        recorder.controller->loadUrl(m_server.httpUrl(QStringLiteral("/bridge")));

        const nlohmann::json sent =
            args({1, "two", {{"three", 3.5}}, nlohmann::json::array({nullptr, true})});
        // 9 = 3 frames × 3 relayed answers each.
        QTRY_COMPARE_WITH_TIMEOUT(answers.calls.size(), 9, kTimeout);
        QCOMPARE(echo.calls.size(), 3);
        // Every frame passed the arguments through unchanged.
        for (const nlohmann::json &call : echo.calls)
            QCOMPARE(text(call), text(sent));
        // The integer 1 arrives as a JSON integer, not as a floating-point number.
        QVERIFY(echo.calls.first().at(0).is_number_integer());
        const std::string origin = m_server.httpUrl(QString()).toString(QUrl::RemovePath).toStdString();
        const std::string other = m_server.otherOriginUrl(QString()).toString(QUrl::RemovePath).toStdString();
        // The top frame and the same-origin iframe share an origin, so each of these checks covers
        // both of them; the other origin covers the remaining iframe.
        for (const std::string &frameOrigin : {origin, other}) {
            QVERIFY(answers.contains(args({frameOrigin, {{"echoed", sent}}})));
            QVERIFY(answers.contains(args({frameOrigin, "missing", nullptr})));
            QVERIFY(answers.contains(args({frameOrigin, "throws", nullptr})));
        }

        // Removed handlers are gone for the page too.
        recorder.controller->removeJavaScriptHandler(QStringLiteral("echo"));
        // The 'echo' call goes out first. The later 'answer' call to a live handler then marks a
        // point to wait for, giving the removed handler's call time to show up if it were still
        // delivered.
        QVERIFY(
            evaluate(recorder.controller, QStringLiteral("tamsuBridge.callHandler('echo', 'again'); true"))
                .ok);
        QVERIFY(
            evaluate(recorder.controller, QStringLiteral("tamsuBridge.callHandler('answer', 'after'); true"))
                .ok);
        QTRY_VERIFY_WITH_TIMEOUT(answers.contains(args({"after"})), kTimeout);
        // Still the three calls from page load: nothing arrived after the removal.
        QCOMPARE(echo.calls.size(), 3);
    }

    void handlersBelongToTheirOwnView()
    {
        WebEventRecorder withHandler;
        WebEventRecorder withoutHandler;
        auto first = makeView(withHandler);
        auto second = makeView(withoutHandler);
        QVERIFY(withHandler.waitForController());
        QVERIFY(withoutHandler.waitForController());
        HandlerCalls calls;
        // Registered on the first view only; it answers true.
        withHandler.controller->addJavaScriptHandler(QStringLiteral("only-here"), calls.handler(true));
        const QUrl blank = m_server.httpUrl(QStringLiteral("/blank"));
        withHandler.controller->loadUrl(blank);
        withoutHandler.controller->loadUrl(blank);
        QVERIFY(withHandler.waitForLoadStop(blank));
        QVERIFY(withoutHandler.waitForLoadStop(blank));

        // The call from the view without the handler goes out first, so a leak between views would
        // show up as an extra call.
        QVERIFY(
            evaluate(withoutHandler.controller, QStringLiteral("tamsuBridge.callHandler('only-here', 2); 1"))
                .ok);
        QVERIFY(evaluate(withHandler.controller, QStringLiteral("tamsuBridge.callHandler('only-here', 1); 1"))
                    .ok);
        QTRY_COMPARE_WITH_TIMEOUT(calls.calls.size(), 1, kTimeout);
        // An extra wait after the first call arrives, so a stray call from the other view would
        // also have been recorded before the comparison.
        QTest::qWait(200);
        QCOMPARE(text(calls.calls), text(QList<nlohmann::json>{args({1})}));
    }

    void newWindowsAreHeldUntilAViewAdoptsThemById()
    {
        WebEventRecorder opener;
        WebViewOptions options;
        // Both settings are needed. Without them, window.open returns null and no request is made,
        // as the next-but-one test shows.
        options.settings.multipleWindows = true;
        options.settings.scriptsCanOpenWindows = true;
        auto view = makeView(opener, options);
        QVERIFY(opener.waitForController());
        const QUrl blank = m_server.httpUrl(QStringLiteral("/blank"));
        opener.controller->loadUrl(blank);
        QVERIFY(opener.waitForLoadStop(blank));

        QVERIFY(evaluate(opener.controller,
                         QStringLiteral(
                             "window.popup = window.open('/popup', '_blank', 'width=300,height=400'); true"))
                    .ok);
        // One create request, carrying the address and the 300×400 size from the features string.
        QTRY_COMPARE_WITH_TIMEOUT(opener.createWindows.size(), 1, kTimeout);
        const CreateWindowRequest request = opener.createWindows.first();
        QCOMPARE(request.url, std::optional(m_server.httpUrl(QStringLiteral("/popup"))));
        QCOMPARE(request.requestedSize, QSize(300, 400));
        // The window is held under its id until some view claims it.
        QVERIFY(PendingWindows::isPending(request.windowId));

        WebEventRecorder adopter;
        WebViewOptions adopting;
        // Passing the held window's id makes this view adopt that window instead of making a new
        // page.
        adopting.windowId = request.windowId;
        auto popup = makeView(adopter, adopting);
        QVERIFY(adopter.waitForController());
        // Adoption removes the window from the pending set.
        QVERIFY(!PendingWindows::isPending(request.windowId));
        // The window's document may still be loading; it loads in the adopting view.
        QTRY_COMPARE_WITH_TIMEOUT(
            text(evaluate(adopter.controller,
                          QStringLiteral("typeof tamsuBridge === 'object' && location.pathname"))
                     .value),
            QStringLiteral("\"/popup\""), kTimeout);
        // The adopting view reports the popup's address as its own.
        QCOMPARE(adopter.controller->url(), m_server.httpUrl(QStringLiteral("/popup")));

        // The opener keeps its window, and the window its opener and its bridge.
        QCOMPARE(text(evaluate(adopter.controller, QStringLiteral("window.opener !== null")).value),
                 QStringLiteral("true"));
        // The opener's reference to the window is still open.
        QCOMPARE(text(evaluate(opener.controller, QStringLiteral("window.popup.closed")).value),
                 QStringLiteral("false"));
        HandlerCalls calls;
        adopter.controller->addJavaScriptHandler(QStringLiteral("in-popup"), calls.handler());
        // The bridge works in the adopted window, with a handler added after adoption.
        QVERIFY(evaluate(adopter.controller, QStringLiteral("tamsuBridge.callHandler('in-popup', 7); 1")).ok);
        QTRY_COMPARE_WITH_TIMEOUT(text(calls.calls), text(QList<nlohmann::json>{args({7})}), kTimeout);

        // The page closing its window reaches the adopting view.
        QVERIFY(evaluate(adopter.controller, QStringLiteral("window.close(); 1")).ok);
        // window.close reaches the adopter as a close request; the view itself remains until the
        // test destroys it.
        QTRY_COMPARE_WITH_TIMEOUT(adopter.closeRequests, 1, kTimeout);
        // Destroying the adopting view is what makes the opener see its window as closed.
        popup.reset();
        QTRY_COMPARE_WITH_TIMEOUT(
            text(evaluate(opener.controller, QStringLiteral("window.popup.closed")).value),
            QStringLiteral("true"), kTimeout);

        // A window without an address asks for about:blank, and no size.
        QVERIFY(evaluate(opener.controller, QStringLiteral("window.open(); true")).ok);
        QTRY_COMPARE_WITH_TIMEOUT(opener.createWindows.size(), 2, kTimeout);
        // The second request has about:blank as its address and an invalid size.
        QCOMPARE(opener.createWindows.at(1).url, std::optional(QUrl(QStringLiteral("about:blank"))));
        QVERIFY(!opener.createWindows.at(1).requestedSize.isValid());
        // Nobody adopts the second window, so it is released here rather than left held until the
        // release delay.
        PendingWindows::release(opener.createWindows.at(1).windowId);
    }

    void windowsNobodyAdoptsAreReleased_data()
    {
        // false declines the create request; true accepts it, but no view ever adopts the window.
        QTest::addColumn<bool>("answer");
        QTest::newRow("declined") << false;
        QTest::newRow("never adopted") << true;
    }
    void windowsNobodyAdoptsAreReleased()
    {
        QFETCH(bool, answer);
        // The process-wide delay is saved and put back at the end, so later tests see the usual
        // value.
        const auto previousDelay = PendingWindows::releaseDelay();
        // A short delay, so an accepted but unadopted window is released within the test's wait.
        PendingWindows::setReleaseDelay(500ms);
        WebEventRecorder opener;
        opener.createWindowAnswer = answer;
        WebViewOptions options;
        options.settings.multipleWindows = true;
        options.settings.scriptsCanOpenWindows = true;
        auto view = makeView(opener, options);
        QVERIFY(opener.waitForController());
        const QUrl blank = m_server.httpUrl(QStringLiteral("/blank"));
        opener.controller->loadUrl(blank);
        QVERIFY(opener.waitForLoadStop(blank));
        QVERIFY(evaluate(opener.controller, QStringLiteral("window.popup = window.open('/popup'); true")).ok);
        QTRY_COMPARE_WITH_TIMEOUT(opener.createWindows.size(), 1, kTimeout);
        // Either way the window leaves the pending set: at once when declined, after the delay
        // when never adopted.
        QTRY_VERIFY_WITH_TIMEOUT(!PendingWindows::isPending(opener.createWindows.first().windowId), kTimeout);
        // The opener then sees its window as closed.
        QTRY_COMPARE_WITH_TIMEOUT(
            text(evaluate(opener.controller, QStringLiteral("window.popup.closed")).value),
            QStringLiteral("true"), kTimeout);
        PendingWindows::setReleaseDelay(previousDelay);
    }

    void windowsOpenOnlyWhenTheSettingsAllowThem()
    {
        WebEventRecorder opener;
        auto view = makeView(opener);
        QVERIFY(opener.waitForController());
        const QUrl blank = m_server.httpUrl(QStringLiteral("/blank"));
        opener.controller->loadUrl(blank);
        QVERIFY(opener.waitForLoadStop(blank));
        // With default settings, window.open gives the page null.
        QCOMPARE(text(evaluate(opener.controller, QStringLiteral("window.open('/popup') === null")).value),
                 QStringLiteral("true"));
        // Waits for a create request that might arrive late; none is expected.
        QTest::qWait(300);
        QVERIFY(opener.createWindows.isEmpty());
    }

    void downloadsReachTheApplicationAndTheEngineSavesNothing_data()
    {
        QTest::addColumn<QString>("href");
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<QString>("suggested");
        QTest::addColumn<QString>("mime");
        // Three kinds of address: a relative http path, a data URL and a blob URL. Each row gives
        // the expected scheme, the suggested name (from the download attribute) and the MIME type.
        QTest::newRow("http") << "/file.bin"
                              << "http"
                              << "report.bin"
                              << "application/octet-stream";
        QTest::newRow("data") << "data:text/plain,hello"
                              << "data"
                              << "note.txt"
                              << "text/plain";
        QTest::newRow("blob") << "blob"
                              << "blob"
                              << "picture.png"
                              << "image/png";
    }
    void downloadsReachTheApplicationAndTheEngineSavesNothing()
    {
        QFETCH(QString, href);
        QFETCH(QString, scheme);
        QFETCH(QString, suggested);
        QFETCH(QString, mime);
        // For the http row the server also names the file through Content-Disposition, matching
        // the download attribute.
        m_server.setPage(QStringLiteral("/file.bin"),
                         ServedPage{"BYTES",
                                    "application/octet-stream",
                                    200,
                                    {{"Content-Disposition", "attachment; filename=\"report.bin\""}}});
        // Any file the engine wrote would land in this directory, which must stay empty.
        WebEngineProfile::profile()->setDownloadPath(m_downloads.path());

        WebEventRecorder recorder;
        WebViewOptions options;
        options.settings.downloadEvents = true;
        auto view = makeView(recorder, options);
        QVERIFY(recorder.waitForController());
        const QUrl blank = m_server.httpUrl(QStringLiteral("/blank"));
        recorder.controller->loadUrl(blank);
        QVERIFY(recorder.waitForLoadStop(blank));
        // For the blob row the address is a script expression that makes an object URL; the other
        // rows use a quoted literal, for example '/file.bin'.
        const QString address =
            href == QStringLiteral("blob")
                ? QStringLiteral("URL.createObjectURL(new Blob(['png'], {type: 'image/png'}))")
                : QStringLiteral("'") + href + QStringLiteral("'");
        // Clicks an anchor that has the download attribute, so the page starts a download rather
        // than a navigation.
        QVERIFY(
            evaluate(recorder.controller, QStringLiteral("var a = document.createElement('a'); a.href = ") +
                                              address + QStringLiteral("; a.download = '") + suggested +
                                              QStringLiteral("'; document.body.appendChild(a); a.click(); 1"))
                .ok);
        QTRY_COMPARE_WITH_TIMEOUT(recorder.downloads.size(), 1, kTimeout);
        const DownloadRequest request = recorder.downloads.first();
        // The relative http path resolves against the http page, so that row reports http.
        QCOMPARE(request.url.scheme(), scheme);
        QCOMPARE(request.suggestedFilename, std::optional(suggested));
        QCOMPARE(request.mimeType, mime);
        // Gives a file the engine might still write time to appear before the directory is
        // checked.
        QTest::qWait(500);
        QCOMPARE(QDir(m_downloads.path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList());
    }

    // Without downloadEvents a download is neither reported nor saved.
    void downloadsWithoutDownloadEventsAreDropped()
    {
        WebEventRecorder recorder;
        auto view = makeView(recorder);
        QVERIFY(recorder.waitForController());
        WebEngineProfile::profile()->setDownloadPath(m_downloads.path());
        // A data URL with a binary type starts a download when loaded as the main document.
        recorder.controller->loadUrl(QUrl(QStringLiteral("data:application/octet-stream,dropped")));
        // A fixed wait, since there is no event to wait for when nothing should happen.
        QTest::qWait(800);
        QVERIFY(recorder.downloads.isEmpty());
        QCOMPARE(QDir(m_downloads.path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList());
    }

    void cookiesAreReadByAddress()
    {
        // plain gets the default path of /cookie, which is "/"; deep is limited to /cookie.
        m_server.setPage(QStringLiteral("/cookie"),
                         "<html><body><script>document.cookie = 'plain=1; max-age=600';"
                         "document.cookie = 'deep=2; max-age=600; path=/cookie';</script></body></html>");
        // A Secure cookie for the whole google.com domain, set by the page served on the accounts
        // host.
        m_server.setPage(QStringLiteral("/signin"),
                         "<html><body><script>document.cookie = 'SID=session; max-age=600; Secure; "
                         "domain=google.com';</script></body></html>");
        WebEventRecorder recorder;
        auto view = makeView(recorder);
        QVERIFY(recorder.waitForController());
        recorder.controller->loadUrl(m_server.httpUrl(QStringLiteral("/cookie")));

        // Reads cookies through the application's cookie source, not through the engine's store.
        const CookieSource &cookies = WebProfile::cookies();
        const auto namesFor = [&cookies](const QUrl &url) {
            QByteArrayList names;
            for (const QNetworkCookie &cookie : cookies.cookiesFor(url))
                names << cookie.name();
            return names;
        };
        // Both match /cookie/x and are compared in this exact order, deep then plain.
        QTRY_COMPARE_WITH_TIMEOUT(namesFor(m_server.httpUrl(QStringLiteral("/cookie/x"))),
                                  (QByteArrayList{"deep", "plain"}), kTimeout);
        // The root matches only plain, because deep's path /cookie does not cover "/".
        QCOMPARE(namesFor(m_server.httpUrl(QStringLiteral("/"))), QByteArrayList{"plain"});

        // Google's accounts host, served by the test server inside this engine only.
        const QString accounts = QString::fromLatin1(builtin::kGoogleAccountsHost);
        const QUrl signin(QStringLiteral("https://") + accounts + QStringLiteral("/signin"));
        recorder.controller->loadUrl(signin);
        QVERIFY(recorder.waitForLoadStop(signin));
        QTRY_COMPARE_WITH_TIMEOUT(namesFor(QUrl(QStringLiteral("https://") + accounts + QStringLiteral("/"))),
                                  QByteArrayList{"SID"}, kTimeout);
        // The Secure cookie is withheld from a plain http address on the same host.
        QVERIFY(namesFor(QUrl(QStringLiteral("http://") + accounts + QStringLiteral("/"))).isEmpty());
    }

    // The copy reads the database that the engine itself writes (a profile of its own here,
    // closed so that the engine saves it).
    void cookieCopyReadsTheEnginesOwnDatabase()
    {
        // Separate storage, so the cookie database checked here is the one this profile alone
        // writes.
        QTemporaryDir storage;
        // A named profile, so it has persistent storage on disk. It is deleted explicitly below,
        // which makes the engine save its cookies.
        auto *profile = new QWebEngineProfile(QStringLiteral("cookie-database-check"));
        profile->setPersistentStoragePath(storage.path());
        int added = 0;
        // Counts the cookies the store accepts, so the test knows both were stored before it
        // closes the profile.
        connect(profile->cookieStore(), &QWebEngineCookieStore::cookieAdded, this, [&added] { ++added; });
        // The store starts working with the profile's first page.
        auto *page = new QWebEnginePage(profile);
        page->load(QUrl(QStringLiteral("about:blank")));
        // A persistent cookie expiring a day ahead. The session cookie after it has no expiry
        // date, so only this one is expected in the database.
        QNetworkCookie persistent("SID", "kept");
        persistent.setDomain(QStringLiteral(".google.com"));
        persistent.setPath(QStringLiteral("/"));
        persistent.setSecure(true);
        persistent.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(1));
        profile->cookieStore()->setCookie(persistent, QUrl(QStringLiteral("https://accounts.google.com/")));
        QNetworkCookie session("SESSION", "dropped");
        session.setDomain(QStringLiteral("accounts.google.com"));
        session.setPath(QStringLiteral("/"));
        profile->cookieStore()->setCookie(session, QUrl(QStringLiteral("https://accounts.google.com/")));
        QTRY_COMPARE_WITH_TIMEOUT(added, 2, kTimeout);
        // The page belongs to the profile, so it is deleted before the profile.
        delete page;
        delete profile;

        const QUrl accounts(QStringLiteral("https://accounts.google.com/"));
        QByteArrayList names;
        // A fresh mirror is built on each try, because the database file may not hold the cookies
        // immediately after the profile is gone.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                CookieMirror mirror;
                mirror.seedFromDatabase(storage.filePath(QStringLiteral("Cookies")));
                names.clear();
                for (const QNetworkCookie &cookie : mirror.cookiesFor(accounts))
                    names << cookie.name() + '=' + cookie.value();
                return !names.isEmpty();
            }(),
            kTimeout);
        // Only the persistent cookie is in the database; the session cookie was not saved.
        QCOMPARE(names, QByteArrayList{"SID=kept"});
    }

    void pagesSeeTheStudioUserAgentAndNoClientHints()
    {
        m_server.setPage(QStringLiteral("/agent"), "<html><body>agent</body></html>");
        WebEventRecorder recorder;
        auto view = makeView(recorder);
        QVERIFY(recorder.waitForController());
        const QUrl agent = m_server.httpUrl(QStringLiteral("/agent"));
        recorder.controller->loadUrl(agent);
        QVERIFY(recorder.waitForLoadStop(agent));
        // The request the view itself made, which is the most recent request for /agent.
        const ServedRequest request = m_server.requestsFor(QStringLiteral("/agent")).last();
        QCOMPARE(request.header("User-Agent"), QByteArray(kStudioUserAgent));
        // No header whose lower-cased name starts with sec-ch-ua, so no client hints are sent.
        for (const auto &[name, value] : request.headers)
            QVERIFY2(!name.toLower().startsWith("sec-ch-ua"), name.constData());
        // Scripts see the same user agent string that the server received.
        QCOMPARE(text(evaluate(recorder.controller, QStringLiteral("navigator.userAgent")).value),
                 text(kStudioUserAgent));
    }

    void navigationDecisionsAllowOrCancel()
    {
        m_server.setPage(QStringLiteral("/links"), "<html><body><a id=blocked href='/blocked'>b</a>"
                                                   "<a id=allowed href='/second'>a</a></body></html>");
        m_server.setPage(QStringLiteral("/blocked"), "<html><body>blocked</body></html>");
        WebEventRecorder recorder;
        // Cancels only /blocked and allows every other navigation.
        recorder.navigationDecision = [](const NavigationRequest &request) {
            return request.url.path() == QStringLiteral("/blocked") ? NavigationDecision::cancel
                                                                    : NavigationDecision::allow;
        };
        WebViewOptions options;
        options.settings.navigationDecisions = true;
        auto view = makeView(recorder, options);
        QVERIFY(recorder.waitForController());
        const QUrl links = m_server.httpUrl(QStringLiteral("/links"));
        recorder.controller->loadUrl(links);
        QVERIFY(recorder.waitForLoadStop(links));
        // The initial load of /links was itself offered to the callback.
        QVERIFY(recorder.navigations.contains(NavigationRequest{links, true}));

        QVERIFY(evaluate(recorder.controller, QStringLiteral("document.getElementById('blocked').click(); 1"))
                    .ok);
        QTRY_VERIFY_WITH_TIMEOUT(recorder.navigations.contains(
                                     NavigationRequest{m_server.httpUrl(QStringLiteral("/blocked")), true}),
                                 kTimeout);
        // Gives a cancelled navigation time to reach the server had it gone out; the server's log
        // and the view's address must both be unchanged.
        QTest::qWait(300);
        QVERIFY(m_server.requestsFor(QStringLiteral("/blocked")).isEmpty());
        QCOMPARE(recorder.controller->url(), links);

        QVERIFY(evaluate(recorder.controller, QStringLiteral("document.getElementById('allowed').click(); 1"))
                    .ok);
        // The allowed link loads normally.
        QVERIFY(recorder.waitForLoadStop(m_server.httpUrl(QStringLiteral("/second"))));
    }

    void navigationsAreNotOfferedWithoutTheSetting()
    {
        WebEventRecorder recorder;
        auto view = makeView(recorder);
        QVERIFY(recorder.waitForController());
        const QUrl first = m_server.httpUrl(QStringLiteral("/first"));
        recorder.controller->loadUrl(first);
        QVERIFY(recorder.waitForLoadStop(first));
        // With the setting off, no navigation reaches the callback.
        QVERIFY(recorder.navigations.isEmpty());
    }

    void interceptedRequestsGetASubstituteOrLoadThemselves()
    {
        // The page reports which script set each global, plus a text only the substitute provides,
        // which tests the substitute's encoding.
        m_server.setPage(
            QStringLiteral("/scripts"),
            "<html><body><script src='/substituted.js'></script><script src='/through.js'></script>"
            "<script>tamsuBridge.callHandler('loaded', window.substituted, window.through, "
            "window.text);</script></body></html>");
        // Both scripts also exist on the server and say 'network', so the result shows which
        // source each value came from.
        m_server.setPage(QStringLiteral("/substituted.js"),
                         ServedPage{"window.substituted = 'network';", "text/javascript", 200, {}});
        m_server.setPage(QStringLiteral("/through.js"),
                         ServedPage{"window.through = 'network';", "text/javascript", 200, {}});
        WebEventRecorder recorder;
        // Only .js requests are offered for interception; the page itself is not.
        recorder.intercepts = [](const InterceptedRequest &request) {
            return request.url.path().endsWith(".js");
        };
        // Substitutes only /substituted.js; std::nullopt lets the request go on to the network.
        // The data holds non-ASCII text, to check that the UTF-8 encoding is honoured.
        recorder.substitute = [](const InterceptedRequest &request) -> std::optional<SubstituteResponse> {
            if (request.url.path() != QStringLiteral("/substituted.js"))
                return std::nullopt;
            SubstituteResponse response;
            response.contentType = "text/javascript";
            response.contentEncoding = "utf-8";
            response.data = QStringLiteral("window.substituted = 'substitute'; window.text = 'ü→';").toUtf8();
            return response;
        };
        WebViewOptions options;
        options.settings.requestInterception = true;
        auto view = makeView(recorder, options);
        QVERIFY(recorder.waitForController());
        HandlerCalls loaded;
        recorder.controller->addJavaScriptHandler(QStringLiteral("loaded"), loaded.handler());
        recorder.controller->loadUrl(m_server.httpUrl(QStringLiteral("/scripts")));
        QTRY_COMPARE_WITH_TIMEOUT(loaded.calls.size(), 1, kTimeout);
        // The first script came from the substitute, the second from the network, and the
        // non-ASCII text arrived intact.
        QCOMPARE(text(loaded.calls.first()), text(args({"substitute", "network", "ü→"})));
        // The substituted script never reached the server, while the other was fetched once.
        QVERIFY(m_server.requestsFor(QStringLiteral("/substituted.js")).isEmpty());
        QCOMPARE(m_server.requestsFor(QStringLiteral("/through.js")).size(), 1);

        // Exactly the two scripts were offered, the first being /substituted.js.
        QCOMPARE(recorder.interceptedRequests.size(), 2);
        const InterceptedRequest offered = recorder.interceptedRequests.first();
        QCOMPARE(offered.method, QByteArray("GET"));
        // The offered request carries the page as its Referer.
        QVERIFY(std::any_of(offered.headers.cbegin(), offered.headers.cend(),
                            [](const auto &header) { return header.first == "Referer"; }));
    }

    // A substitute's relative addresses resolve against the private address, which keeps the
    // original's path; from there only GET and HEAD go on to the original origin, as every
    // detour: a page that learns the private address cannot send a body through it.
    void addressesRelativeToASubstituteGoToTheOriginalOrigin()
    {
        // The page sends a frame to an address relative to its module, then posts a form there.
        m_server.setPage(QStringLiteral("/relative"),
                         "<html><body><iframe name='sink'></iframe><script type='module'>"
                         "import {base} from '/modules/base.js';"
                         "const sink = document.querySelector('iframe');"
                         "const target = new URL('echo', base).href;"
                         "window.post = () => {"
                         "  sink.onload = () => tamsuBridge.callHandler('posted');"
                         "  const form = document.createElement('form');"
                         "  form.method = 'post'; form.action = target; form.target = 'sink';"
                         "  form.innerHTML = \"<input name='x' value='1'>\";"
                         "  document.body.appendChild(form); form.submit(); };"
                         "sink.src = target;"
                         "tamsuBridge.callHandler('base', base);"
                         "</script></body></html>");
        // The only real resource on the server; /modules/base.js itself exists only as the
        // substitute.
        m_server.setPage(QStringLiteral("/modules/echo"), ServedPage{"echo", "text/plain", 200, {}});
        WebEventRecorder recorder;
        recorder.intercepts = [](const InterceptedRequest &request) {
            return request.url.path().endsWith(".js");
        };
        // Every intercepted script gets this module, which exports the address it was loaded from.
        // Through it the page learns the private address.
        recorder.substitute = [](const InterceptedRequest &) -> std::optional<SubstituteResponse> {
            SubstituteResponse response;
            response.contentType = "text/javascript";
            response.data = "export const base = import.meta.url;";
            return response;
        };
        WebViewOptions options;
        options.settings.requestInterception = true;
        auto view = makeView(recorder, options);
        QVERIFY(recorder.waitForController());
        HandlerCalls base;
        HandlerCalls posted;
        recorder.controller->addJavaScriptHandler(QStringLiteral("base"), base.handler());
        recorder.controller->addJavaScriptHandler(QStringLiteral("posted"), posted.handler());
        recorder.controller->loadUrl(m_server.httpUrl(QStringLiteral("/relative")));
        QTRY_COMPARE_WITH_TIMEOUT(base.calls.size(), 1, kTimeout);
        // The module's own address uses the private scheme but keeps the original path, so 'echo'
        // resolves to the private /modules/echo.
        const QUrl privateAddress(QString::fromStdString(base.calls.first()[0].get<std::string>()));
        QCOMPARE(privateAddress.scheme(), QStringLiteral("tamsu-intercept"));
        QCOMPARE(privateAddress.path(), QStringLiteral("/modules/base.js"));
        // The frame's GET through the private address reached the original origin.
        QTRY_COMPARE_WITH_TIMEOUT(m_server.requestsFor(QStringLiteral("/modules/echo")).size(), 1, kTimeout);
        QCOMPARE(m_server.requestsFor(QStringLiteral("/modules/echo")).first().method, QByteArray("GET"));

        // The form posts to the same private address; its frame still loads, but the server sees
        // no new request, so the POST went nowhere.
        QVERIFY(evaluate(recorder.controller, QStringLiteral("window.post(); true")).ok);
        QTRY_COMPARE_WITH_TIMEOUT(posted.calls.size(), 1, kTimeout);
        QCOMPARE(m_server.requestsFor(QStringLiteral("/modules/echo")).size(), 1);
    }

    void screenshotIsAPngOfThePage()
    {
        // Yellow page with a 200×200 dark square at the top left: (10,10) falls inside the square
        // and (400,300) outside it.
        m_server.setPage(QStringLiteral("/colours"),
                         "<html><body style='margin:0;background:#ffde59'>"
                         "<div style='width:200px;height:200px;background:#0b0b0d'></div></body></html>");
        WebEventRecorder recorder;
        auto view = makeView(recorder);
        QVERIFY(recorder.waitForController());
        const QUrl colours = m_server.httpUrl(QStringLiteral("/colours"));
        recorder.controller->loadUrl(colours);
        QVERIFY(recorder.waitForLoadStop(colours));
        auto shot = captureResult(recorder.controller->takeScreenshot());
        QTRY_VERIFY_WITH_TIMEOUT(shot->has_value(), kTimeout);
        QVERIFY(shot->value().has_value());
        const QByteArray png = *shot->value();
        // Starts with the PNG signature.
        QVERIFY(png.startsWith("\x89PNG"));
        const QImage image = QImage::fromData(png, "PNG");
        // The image is the widget size in device pixels, for example 640×480 at ratio 1.
        QCOMPARE(image.size(), view->size() * view->devicePixelRatio());
        QCOMPARE(image.pixelColor(10, 10), QColor(0x0b, 0x0b, 0x0d));
        QCOMPARE(image.pixelColor(400, 300), QColor(0xff, 0xde, 0x59));

        // A hidden view gives an empty result rather than a failure of the task.
        view->hide();
        auto hidden = captureResult(recorder.controller->takeScreenshot());
        QTRY_VERIFY_WITH_TIMEOUT(hidden->has_value(), kTimeout);
        QVERIFY(!hidden->value().has_value());
    }

    // A page holding a web view fades with the web page in its picture, leaving and coming back.
    void aPageHoldingAWebViewFadesWithItsContent()
    {
        m_server.setPage(QStringLiteral("/fade"),
                         "<html><body style='margin:0;background:#ffde59'>"
                         "<div style='width:200px;height:200px;background:#0b0b0d'></div></body></html>");
        // The stack is shown and exposed before anything is pushed, so the web view draws on
        // screen.
        PageStack stack;
        stack.resize(640, 480);
        stack.show();
        QVERIFY(QTest::qWaitForWindowExposed(&stack));
        auto *page = new QWidget;
        WebEventRecorder recorder;
        // The web view is a child of a plain page widget, and that page is what the stack holds.
        auto *view = new WebView({}, recorder.callbacks(), page);
        view->setGeometry(0, 0, 640, 480);
        stack.push(page);
        QVERIFY(recorder.waitForController());
        const QUrl url = m_server.httpUrl(QStringLiteral("/fade"));
        recorder.controller->loadUrl(url);
        QVERIFY(recorder.waitForLoadStop(url));
        // Both colours must be in the view's own grab; the check is retried because drawing can
        // lag behind the end of the load.
        auto drawn = [view] {
            const QImage shown = view->grab().toImage();
            return shown.pixelColor(400, 300) == QColor(0xff, 0xde, 0x59) &&
                   shown.pixelColor(10, 10) == QColor(0x0b, 0x0b, 0x0d);
        };
        QTRY_VERIFY_WITH_TIMEOUT(drawn(), kTimeout);

        // The overlay arrives as the first argument of transitionStarted, taken from the most
        // recent emission.
        QSignalSpy started(&stack, &PageStack::transitionStarted);
        auto *blue = new QWidget;
        blue->setAutoFillBackground(true);
        QPalette palette = blue->palette();
        palette.setColor(QPalette::Window, Qt::blue);
        blue->setPalette(palette);
        // Progress is set by hand below, so the frames checked do not depend on the 300 ms timer.
        stack.push(blue, PageTransition::fade(300ms));
        auto *overlay = started.last().first().value<TransitionOverlay *>();
        // At progress 0 the overlay's picture holds the web page's colours, so the web content was
        // captured into the fade.
        overlay->setProgress(0.0);
        QImage frame = overlay->grab().toImage();
        QCOMPARE(frame.pixelColor(400, 300), QColor(0xff, 0xde, 0x59));
        QCOMPARE(frame.pixelColor(10, 10), QColor(0x0b, 0x0b, 0x0d));
        overlay->setProgress(1.0);
        QCOMPARE(overlay->grab().toImage().pixelColor(400, 300), QColor(Qt::blue));
        // Ends the fade, so that the pop below starts a transition of its own.
        stack.finishTransition();

        stack.pop();
        overlay = started.last().first().value<TransitionOverlay *>();
        // Going back, the frame at progress 0 also shows the web page's colours.
        overlay->setProgress(0.0);
        frame = overlay->grab().toImage();
        QCOMPARE(frame.pixelColor(400, 300), QColor(0xff, 0xde, 0x59));
        QCOMPARE(frame.pixelColor(10, 10), QColor(0x0b, 0x0b, 0x0d));
    }

    void loadAndHttpErrorsAreReported()
    {
        WebEventRecorder recorder;
        auto view = makeView(recorder);
        QVERIFY(recorder.waitForController());

        // A .example host never resolves, which gives a main-frame error with code -105 and no
        // load stop.
        const QUrl unresolvable(QStringLiteral("https://unresolvable.example/"));
        recorder.controller->loadUrl(unresolvable);
        QTRY_COMPARE_WITH_TIMEOUT(recorder.loadErrors.size(), 1, kTimeout);
        const LoadError error = recorder.loadErrors.first();
        QCOMPARE(error.url, unresolvable);
        QVERIFY(error.isForMainFrame);
        QCOMPARE(error.description, QStringLiteral("net::ERR_NAME_NOT_RESOLVED"));
        QCOMPARE(error.type, -105);
        QVERIFY(!recorder.loadStops.contains(unresolvable));

        // A 404 page still finishes loading; the status is reported separately as an HTTP error.
        const QUrl missing = m_server.httpUrl(QStringLiteral("/missing"));
        recorder.controller->loadUrl(missing);
        QVERIFY(recorder.waitForLoadStop(missing));
        // Exactly one: the failed DNS load before it reported no HTTP error.
        QCOMPARE(recorder.httpErrors.size(), 1);
        QCOMPARE(recorder.httpErrors.first().url, missing);
        QCOMPARE(recorder.httpErrors.first().statusCode, 404);

        // A sub-resource failure reaches no engine signal; the page bridge reports it.
        m_server.setPage(QStringLiteral("/broken-image"),
                         "<html><body><img src='/missing-image.png'></body></html>");
        recorder.controller->loadUrl(m_server.httpUrl(QStringLiteral("/broken-image")));
        // The second load error is the image's, from a sub-frame resource rather than the main
        // frame.
        QTRY_COMPARE_WITH_TIMEOUT(recorder.loadErrors.size(), 2, kTimeout);
        const LoadError resource = recorder.loadErrors.at(1);
        QCOMPARE(resource.url, m_server.httpUrl(QStringLiteral("/missing-image.png")));
        QVERIFY(!resource.isForMainFrame);
        QCOMPARE(resource.description, QStringLiteral("net::ERR_FAILED"));
    }

    void permissionRequestsAreDeniedOrPrompted_data()
    {
        QTest::addColumn<PermissionAnswer>("answer");
        QTest::addColumn<bool>("userGrants");
        QTest::addColumn<QString>("pageSees");
        // For each row: the recorder's answer, what the user chooses if prompted, and the
        // permission state the page should see.
        QTest::newRow("denied") << PermissionAnswer::deny << false << "denied";
        QTest::newRow("prompt, granted") << PermissionAnswer::prompt << true << "granted";
        QTest::newRow("prompt, refused") << PermissionAnswer::prompt << false << "denied";
    }
    void permissionRequestsAreDeniedOrPrompted()
    {
        QFETCH(PermissionAnswer, answer);
        QFETCH(bool, userGrants);
        QFETCH(QString, pageSees);
        WebEventRecorder recorder;
        recorder.permissionAnswer = answer;
        auto view = makeView(recorder);
        QVERIFY(recorder.waitForController());
        const QUrl blank = m_server.httpUrl(QStringLiteral("/blank"));
        recorder.controller->loadUrl(blank);
        QVERIFY(recorder.waitForLoadStop(blank));
        HandlerCalls result;
        recorder.controller->addJavaScriptHandler(QStringLiteral("result"), result.handler());
        // The prompt count is global across tests, so only the difference is compared.
        const int prompts = PermissionPrompt::askedCount();
        // Only prompting rows set the user's choice for the next prompt.
        if (answer == PermissionAnswer::prompt)
            PermissionPrompt::setNextAnswer(userGrants);
        QVERIFY(evaluate(recorder.controller,
                         QStringLiteral("Notification.requestPermission().then(function (p) {"
                                        " tamsuBridge.callHandler('result', p); }); 1"))
                    .ok);
        QTRY_COMPARE_WITH_TIMEOUT(result.calls.size(), 1, kTimeout);
        QCOMPARE(text(result.calls.first()), text(args({pageSees.toStdString()})));
        QCOMPARE(recorder.permissionRequests.size(), 1);
        QCOMPARE(recorder.permissionRequests.first().resources,
                 QList<PermissionResource>{PermissionResource::notifications});
        // The request carries the page server's origin.
        QCOMPARE(recorder.permissionRequests.first().origin.host(), QStringLiteral("127.0.0.1"));
        // One prompt for prompting rows, none when the answer is deny.
        QCOMPARE(PermissionPrompt::askedCount() - prompts, answer == PermissionAnswer::prompt ? 1 : 0);
    }

    void geolocationOffDeniesWithoutAsking_data()
    {
        QTest::addColumn<bool>("geolocation");
        QTest::newRow("off") << false;
        QTest::newRow("on, the owner denies") << true;
    }
    // Code 1 in both rows. With the setting off no request reaches the recorder; with it on, the
    // single request is answered, and it is denied as well.
    void geolocationOffDeniesWithoutAsking()
    {
        QFETCH(bool, geolocation);
        WebEventRecorder recorder;
        WebViewOptions options;
        options.settings.geolocation = geolocation;
        auto view = makeView(recorder, options);
        QVERIFY(recorder.waitForController());
        const QUrl blank = m_server.httpUrl(QStringLiteral("/blank"));
        recorder.controller->loadUrl(blank);
        QVERIFY(recorder.waitForLoadStop(blank));
        HandlerCalls result;
        recorder.controller->addJavaScriptHandler(QStringLiteral("result"), result.handler());
        QVERIFY(evaluate(recorder.controller,
                         QStringLiteral("navigator.geolocation.getCurrentPosition("
                                        " function () { tamsuBridge.callHandler('result', 'position'); },"
                                        " function (e) { tamsuBridge.callHandler('result', e.code); }); 1"))
                    .ok);
        QTRY_COMPARE_WITH_TIMEOUT(result.calls.size(), 1, kTimeout);
        QCOMPARE(text(result.calls.first()), QStringLiteral("[1]")); // PERMISSION_DENIED
        QCOMPARE(recorder.permissionRequests.size(), geolocation ? 1 : 0);
    }

    void linksToOtherSchemes_data()
    {
        QTest::addColumn<bool>("toSystem");
        QTest::newRow("handed to the system") << true;
        QTest::newRow("kept in") << false;
    }
    void linksToOtherSchemes()
    {
        QFETCH(bool, toSystem);
        // Records the tamsutest addresses handed to the system in opened.
        SchemeCatcher catcher(QStringLiteral("tamsutest"));
        WebEventRecorder recorder;
        WebViewOptions options;
        options.settings.otherSchemesToSystem = toSystem;
        auto view = makeView(recorder, options);
        QVERIFY(recorder.waitForController());
        const QUrl blank = m_server.httpUrl(QStringLiteral("/blank"));
        recorder.controller->loadUrl(blank);
        QVERIFY(recorder.waitForLoadStop(blank));
        // A link over the whole page, followed by the user's own click.
        QVERIFY(evaluate(recorder.controller,
                         QStringLiteral("var a = document.createElement('a'); a.href = 'tamsutest://x/1';"
                                        "a.style = 'position:fixed;left:0;top:0;width:100%;height:100%';"
                                        "a.onclick = function () { window.clicked = true; };"
                                        "document.body.appendChild(a); true"))
                    .ok);
        // The page takes clicks once it has drawn the link.
        QWidget *input = view->focusProxy() ? view->focusProxy() : view.get();
        // Clicks the page centre and waits 100 ms, repeating until the page reports the click,
        // because the page takes clicks only once it has drawn the link.
        QVERIFY(waitUntil(
            [&] {
                QTest::mouseClick(input, Qt::LeftButton, {}, QPoint(320, 240));
                QTest::qWait(100);
                return evaluate(recorder.controller, QStringLiteral("window.clicked === true")).value == true;
            },
            kTimeout));
        // Handed to the system: the catcher receives exactly that address. Kept in: after a
        // second, nothing has been opened.
        if (toSystem) {
            QTRY_COMPARE_WITH_TIMEOUT(catcher.opened, QStringList{QStringLiteral("tamsutest://x/1")},
                                      kTimeout);
        } else {
            QTest::qWait(1000);
            QVERIFY(catcher.opened.isEmpty());
        }
    }

    void killedContentProcessIsReported()
    {
        WebEventRecorder recorder;
        auto view = makeView(recorder);
        QVERIFY(recorder.waitForController());
        const QUrl first = m_server.httpUrl(QStringLiteral("/first"));
        recorder.controller->loadUrl(first);
        QVERIFY(recorder.waitForLoadStop(first));
        // Ending the content process on request is reported as a terminated process, not as a
        // renderer gone.
        recorder.controller->terminateWebContentProcess();
        QTRY_COMPARE_WITH_TIMEOUT(recorder.contentProcessTerminated, 1, kTimeout);
        QVERIFY(recorder.rendererGone.isEmpty());
        recorder.loadStops.clear();
        // Reload brings the page back in a new content process.
        QVERIFY(recorder.controller->reload().ok);
        QVERIFY(recorder.waitForLoadStop(first));
    }

    void unresponsivePageIsReportedAndEnded()
    {
        // The endless loop starts 300 ms after load, so the page loads and answers first.
        m_server.setPage(
            QStringLiteral("/hang"),
            "<html><body><script>setTimeout(function () { for (;;) {} }, 300);</script></body></html>");
        WebEventRecorder recorder;
        auto view = makeView(recorder);
        QVERIFY(recorder.waitForController());
        const QUrl first = m_server.httpUrl(QStringLiteral("/first"));
        recorder.controller->loadUrl(first);
        QVERIFY(recorder.waitForLoadStop(first));
        // Several probe periods at the timing from initTestCase; a healthy page must never be
        // reported.
        QTest::qWait(2500);
        QCOMPARE(recorder.unresponsive, 0); // a healthy page answers the probes

        // A script dialog holds the page's scripts until the user answers: no hang.
        QTimer::singleShot(3000, this, [] {
            if (QWidget *dialog = QApplication::activeModalWidget())
                dialog->close();
        });
        QVERIFY(
            evaluate(recorder.controller, QStringLiteral("setTimeout(function () { alert('wait'); }, 0); 1"))
                .ok);
        // Waits until the alert is gone, then 500 ms more, in case a late report comes.
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeModalWidget() == nullptr, kTimeout);
        QTest::qWait(500);
        QCOMPARE(recorder.unresponsive, 0);

        recorder.controller->loadUrl(m_server.httpUrl(QStringLiteral("/hang")));
        // The hung page is reported, and then its content process is ended.
        QTRY_VERIFY_WITH_TIMEOUT(recorder.unresponsive >= 1, kTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(recorder.contentProcessTerminated >= 1, kTimeout);
    }

    // A page that stalls for longer than one probe's time-out and then answers again is only
    // slow (a loaded machine stalls heavy pages for seconds): it is not ended.
    void slowPageIsNotTakenForAHang()
    {
        // With these, a page counts as hung after about two seconds of silence.
        RendererWatchdog::setTiming(500ms, 1000ms);
        // Puts back the timing set in initTestCase on every exit from this test, including a
        // failed check.
        const auto restore = qScopeGuard([] { RendererWatchdog::setTiming(200ms, 5000ms); });
        // stall(ms) busy-waits that many milliseconds, holding the page's thread.
        m_server.setPage(
            QStringLiteral("/stall"),
            "<html><body><script>window.stall = function (ms) {"
            "  var end = Date.now() + ms; while (Date.now() < end) {} };</script></body></html>");
        WebEventRecorder recorder;
        auto view = makeView(recorder);
        QVERIFY(recorder.waitForController());
        const QUrl page = m_server.httpUrl(QStringLiteral("/stall"));
        recorder.controller->loadUrl(page);
        QVERIFY(recorder.waitForLoadStop(page));
        // Two stalls of one and a half time-outs each, with a moment of life between them.
        QVERIFY(evaluate(recorder.controller,
                         QStringLiteral("setTimeout(function () { stall(1500);"
                                        "  setTimeout(function () { stall(1500); }, 100); }, 0); 1"))
                    .ok);
        // Covers both 1.5-second stalls, the 100 ms gap between them and some slack.
        QTest::qWait(5000);
        QCOMPARE(recorder.unresponsive, 0);
        QCOMPARE(recorder.contentProcessTerminated, 0);
        // The page still runs scripts: 6 * 7 gives 42.
        QVERIFY(evaluate(recorder.controller, QStringLiteral("6 * 7")).value == 42);
    }

    void mediaCanBeSuspendedAndPausedInEveryFrame()
    {
        // A second of silence as a WAV file, made in the page, looping in the main frame and in a sub-frame.
        const QByteArray player =
            "<script>"
            "function silence() {"
            "  var rate = 8000, samples = rate, bytes = new Uint8Array(44 + samples), view = new "
            "DataView(bytes.buffer);"
            "  var text = function (offset, value) { for (var i = 0; i < value.length; i++) bytes[offset + "
            "i] = value.charCodeAt(i); };"
            "  text(0, 'RIFF'); view.setUint32(4, 36 + samples, true); text(8, 'WAVEfmt ');"
            "  view.setUint32(16, 16, true); view.setUint16(20, 1, true); view.setUint16(22, 1, true);"
            "  view.setUint32(24, rate, true); view.setUint32(28, rate, true); view.setUint16(32, 1, true);"
            "  view.setUint16(34, 8, true); text(36, 'data'); view.setUint32(40, samples, true);"
            "  bytes.fill(128, 44);"
            "  return URL.createObjectURL(new Blob([bytes], {type: 'audio/wav'}));"
            "}"
            "var audio = document.createElement('audio'); audio.loop = true; audio.src = silence();"
            "document.documentElement.appendChild(audio); audio.play();"
            "window.addEventListener('message', function (e) {"
            "  if (e.data === 'state?') e.source.postMessage('state:' + audio.paused, '*'); });"
            "</script>";
        // player builds a one-second WAV in the page: 8000 one-byte samples at 8000 Hz behind a
        // 44-byte header, every sample 128, the zero level of unsigned 8-bit audio. It plays it in
        // a loop and answers a 'state?' message with its paused flag. Both the top page and the
        // iframe run it.
        m_server.setPage(QStringLiteral("/media"),
                         "<html><body>" + player + "<iframe src='/media-child'></iframe></body></html>");
        m_server.setPage(QStringLiteral("/media-child"), "<html><body>" + player + "</body></html>");
        WebEventRecorder recorder;
        WebViewOptions options;
        // Lets audio.play() start without a user's click.
        options.settings.mediaNeedsUserGesture = false;
        auto view = makeView(recorder, options);
        QVERIFY(recorder.waitForController());
        const QUrl media = m_server.httpUrl(QStringLiteral("/media"));
        recorder.controller->loadUrl(media);
        QVERIFY(recorder.waitForLoadStop(media));
        // The top frame stores the child's reply in window.childPaused: true when its audio is
        // paused.
        QVERIFY(evaluate(recorder.controller,
                         QStringLiteral(
                             "window.childPaused = null; window.addEventListener('message', function (e) {"
                             " if (typeof e.data === 'string' && e.data.indexOf('state:') === 0)"
                             " window.childPaused = e.data === 'state:true'; }); 1"))
                    .ok);
        // Clears the stored state, asks the first iframe, waits for its reply, and returns "[top
        // paused, child paused]" as JSON, for example "[false,false]" while both play.
        const auto paused = [&] {
            evaluate(recorder.controller,
                     QStringLiteral("window.childPaused = null; frames[0].postMessage('state?', '*'); 1"));
            waitUntil([&] {
                return !evaluate(recorder.controller, QStringLiteral("window.childPaused")).value.is_null();
            });
            return text(
                evaluate(recorder.controller, QStringLiteral("[audio.paused, window.childPaused]")).value);
        };
        // True only if the controller task finishes within kTimeout and reports ok.
        const auto run = [&](QCoro::Task<WebCallResult> task) {
            auto result = captureResult(std::move(task));
            return waitUntil([&] { return result->has_value(); }, kTimeout) && result->value().ok;
        };
        // Both frames are playing before any control is used.
        QTRY_COMPARE_WITH_TIMEOUT(paused(), QStringLiteral("[false,false]"), kTimeout);

        QVERIFY(run(recorder.controller->setAllMediaPlaybackSuspended(true)));
        QTRY_COMPARE_WITH_TIMEOUT(paused(), QStringLiteral("[true,true]"), kTimeout);
        // While suspended, media cannot start.
        QVERIFY(evaluate(recorder.controller, QStringLiteral("audio.play(); 1")).ok);
        QTest::qWait(300);
        // A play call from the page did nothing while playback was suspended.
        QCOMPARE(paused(), QStringLiteral("[true,true]"));
        // Lifting the suspension restarts what it paused.
        QVERIFY(run(recorder.controller->setAllMediaPlaybackSuspended(false)));
        QTRY_COMPARE_WITH_TIMEOUT(paused(), QStringLiteral("[false,false]"), kTimeout);

        // Pausing pauses everything, and a later lift restarts nothing.
        QVERIFY(run(recorder.controller->setAllMediaPlaybackSuspended(true)));
        // Pausing while suspended and then lifting the suspension leaves both frames paused.
        QVERIFY(run(recorder.controller->pauseAllMediaPlayback()));
        QVERIFY(run(recorder.controller->setAllMediaPlaybackSuspended(false)));
        QTest::qWait(300);
        QCOMPARE(paused(), QStringLiteral("[true,true]"));
    }

    void aViewWithoutScriptsRunsNoBridgeAndNoScripts()
    {
        WebEventRecorder recorder;
        WebViewOptions options;
        options.settings.scriptsEnabled = false;
        // This script would change the title if it ran; with scripts off it must not.
        options.userScripts = {{QStringLiteral("document.title = 'scripted';"), false}};
        auto view = makeView(recorder, options);
        QVERIFY(recorder.waitForController());
        const QUrl first = m_server.httpUrl(QStringLiteral("/first"));
        recorder.controller->loadUrl(first);
        QVERIFY(recorder.waitForLoadStop(first));
        QTest::qWait(300);
        QVERIFY(!recorder.titles.contains(QStringLiteral("scripted")));
        auto media = captureResult(recorder.controller->pauseAllMediaPlayback());
        QTRY_VERIFY_WITH_TIMEOUT(media->has_value(), kTimeout);
        // Media control fails when scripts are off.
        QVERIFY(!media->value().ok);
    }
};

// With QApplication included, QTEST_MAIN makes a QApplication, which the widget views, the page
// stack and the modal alert need.
QTEST_MAIN(TestWebView)
#include "tst_web_view.moc"
