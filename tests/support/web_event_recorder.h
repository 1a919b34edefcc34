#pragma once

#include "platform/web/web_view_events.h"

#include <QList>
#include <QStringList>
#include <QUrl>

#include <functional>

namespace tamsu::test {

// Processes events until `condition` holds; false after `timeoutMs`. (QTest::qWaitFor
// starves the web engine's scheduling here: a page takes seconds to load under it.)
bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 60000);

// Builds a web view's callbacks that record every event, answer the answering ones as
// the test says, and lets the test wait for what it expects. It must outlive the view.
class WebEventRecorder {
public:
    WebViewCallbacks callbacks();

    // Waits (processing events) until the view reported its controller / stopped loading
    // `url`; false after `timeoutMs`.
    bool waitForController(int timeoutMs = 60000);
    bool waitForLoadStop(const QUrl &url, int timeoutMs = 60000);

    // What the view reported.
    WebViewController *controller = nullptr;
    QList<QUrl> loadStarts;
    QList<QUrl> loadStops;
    QList<QUrl> historyUpdates;
    QStringList titles;
    QList<int> progress;
    QList<CreateWindowRequest> createWindows;
    QList<DownloadRequest> downloads;
    QList<bool> rendererGone; // didCrash of each report
    int contentProcessTerminated = 0;
    int unresponsive = 0;
    QList<LoadError> loadErrors;
    QList<HttpError> httpErrors;
    QList<PermissionRequest> permissionRequests;
    QList<NavigationRequest> navigations;
    QList<InterceptedRequest> interceptedRequests;
    int closeRequests = 0;

    // How it answers.
    bool createWindowAnswer = true;
    UnresponsiveAction unresponsiveAnswer = UnresponsiveAction::terminate;
    PermissionAnswer permissionAnswer = PermissionAnswer::deny;
    std::function<NavigationDecision(const NavigationRequest &)> navigationDecision;
    std::function<bool(const InterceptedRequest &)> intercepts;
    std::function<std::optional<SubstituteResponse>(const InterceptedRequest &)> substitute;
};

} // namespace tamsu::test
