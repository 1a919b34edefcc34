/*
 * Fills a WebViewCallbacks with lambdas that hold the recorder by pointer and append each event to
 * its public lists or counters. The callbacks that must answer return the answer fields as they
 * stand when the event comes, so a test can change them between events. A polling wait lets tests
 * block until a recorded condition holds.
 */
#include "support/web_event_recorder.h"

#include <QElapsedTimer>
#include <QTest>

namespace tamsu::test {

WebViewCallbacks WebEventRecorder::callbacks()
{
    WebViewCallbacks c;
    c.onCreated = [this](WebViewController *created) { controller = created; };
    c.onLoadStart = [this](const QUrl &url) { loadStarts << url; };
    c.onLoadStop = [this](const QUrl &url) { loadStops << url; };
    c.onHistoryUpdated = [this](const QUrl &url) { historyUpdates << url; };
    c.onTitleChanged = [this](const QString &title) { titles << title; };
    c.onProgressChanged = [this](int value) { progress << value; };
    // Records the request and answers at once with createWindowAnswer.
    c.onCreateWindow = [this](CreateWindowRequest request) -> QCoro::Task<bool> {
        createWindows << request;
        co_return createWindowAnswer;
    };
    c.onDownloadRequest = [this](const DownloadRequest &request) { downloads << request; };
    c.onRendererGone = [this](bool didCrash) { rendererGone << didCrash; };
    c.onContentProcessTerminated = [this] { ++contentProcessTerminated; };
    c.onRendererUnresponsive = [this] {
        ++unresponsive;
        return unresponsiveAnswer;
    };
    c.onLoadError = [this](const LoadError &error) { loadErrors << error; };
    c.onHttpError = [this](const HttpError &error) { httpErrors << error; };
    c.onPermissionRequest = [this](const PermissionRequest &request) {
        permissionRequests << request;
        return permissionAnswer;
    };
    c.onNavigation = [this](const NavigationRequest &request) {
        navigations << request;
        // An unset navigationDecision allows every navigation.
        return navigationDecision ? navigationDecision(request) : NavigationDecision::allow;
    };
    c.interceptsRequest = [this](const InterceptedRequest &request) {
        // With no intercepts predicate, nothing is intercepted.
        return intercepts && intercepts(request);
    };
    c.onInterceptRequest =
        [this](InterceptedRequest request) -> QCoro::Task<std::optional<SubstituteResponse>> {
        interceptedRequests << request;
        // With no substitute function, the answer is std::nullopt.
        co_return substitute ? substitute(request) : std::nullopt;
    };
    c.onCloseWindow = [this] { ++closeRequests; };
    return c;
}

bool waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer elapsed;
    elapsed.start();
    // The condition is checked before the first wait, so one that already holds returns true at
    // once; otherwise it polls every 10 ms while QTest::qWait processes events.
    while (!condition()) {
        if (elapsed.hasExpired(timeoutMs))
            return false;
        QTest::qWait(10);
    }
    return true;
}

bool WebEventRecorder::waitForController(int timeoutMs)
{
    return waitUntil([this] { return controller != nullptr; }, timeoutMs);
}

bool WebEventRecorder::waitForLoadStop(const QUrl &url, int timeoutMs)
{
    // Succeeds once any recorded stop equals url exactly, including stops recorded before this
    // call.
    return waitUntil([&] { return loadStops.contains(url); }, timeoutMs);
}

} // namespace tamsu::test
