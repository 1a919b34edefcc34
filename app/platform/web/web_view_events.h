#pragma once

#include "platform/web/web_download.h"
#include "platform/web/web_view_controller.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace tamsu {

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// A request that failed to load. Main-frame failures come from the engine; failures of
// sub-resources (images, scripts, style sheets, media) are reported by the page bridge,
// which tells an unresolvable host ("net::ERR_NAME_NOT_RESOLVED") from other failures
// ("net::ERR_FAILED") by looking the host up.
struct LoadError {
    QUrl url;
    bool isForMainFrame = true;
    QString description; // the engine's error name, such as "net::ERR_NAME_NOT_RESOLVED"
    int type = 0;        // the engine's error code, such as -105
};

// The main frame's document arrived with an HTTP error status (400 and above). Qt
// WebEngine reports no status for sub-resources.
struct HttpError {
    QUrl url;
    int statusCode = 0;
};

enum class PermissionResource {
    camera,
    microphone,
    cameraAndMicrophone,
    geolocation,
    notifications,
    mouseLock,
    screenCapture,
    screenAndAudioCapture,
};

// The resource's name for log lines ("camera", "microphone", ...).
QString permissionResourceName(PermissionResource resource);

struct PermissionRequest {
    QUrl origin;
    // Qt WebEngine asks for one resource at a time, so the list holds one entry.
    QList<PermissionResource> resources;
};

enum class PermissionAnswer {
    deny,
    // The platform asks the user about the resources (a small dialog of ours).
    prompt,
};

struct NavigationRequest {
    QUrl url;
    bool isForMainFrame = true;
    bool operator==(const NavigationRequest &) const = default;
};

enum class NavigationDecision { allow, cancel };

enum class UnresponsiveAction { none, terminate };

// A sub-resource request offered for interception. Qt hands the request's headers over
// sorted by name, so their original order is lost.
struct InterceptedRequest {
    QUrl url;
    QByteArray method;
    HttpHeaders headers;
};

// A response that the application serves in place of the network's. Qt WebEngine serves
// it through a scheme handler, which can pass the content type, its encoding and the
// body to the page but not the status, the reason phrase or the headers.
struct SubstituteResponse {
    int statusCode = 200;
    QByteArray reasonPhrase;
    HttpHeaders headers;
    QByteArray contentType;
    QByteArray contentEncoding;
    QByteArray data;
};

// What a web view reports to its owner. Every callback is optional; a missing one means
// the event is not wanted (for the answering ones: the engine's default answer).
struct WebViewCallbacks {
    // Called once, soon after the view was built, with the view's controller.
    std::function<void(WebViewController *controller)> onCreated;
    std::function<void(const QUrl &url)> onLoadStart;
    // A main-frame document finished loading (also one that came with an HTTP error).
    std::function<void(const QUrl &url)> onLoadStop;
    // The address in the visited history changed (navigation, history API, fragment).
    std::function<void(const QUrl &url)> onHistoryUpdated;
    // The document's title; empty when the document has none.
    std::function<void(const QString &title)> onTitleChanged;
    // Load progress, 0 to 100.
    std::function<void(int progress)> onProgressChanged;
    // The page opens a window. The new window is held under the request's window id until
    // a web view built with that id adopts it. An answer of false (or no callback) declines
    // the window; a window that nobody adopts is released after a while.
    std::function<QCoro::Task<bool>(CreateWindowRequest request)> onCreateWindow;
    // A download starts; the engine saves nothing itself. Not called where onDownload is set.
    std::function<void(const DownloadRequest &request)> onDownloadRequest;
    // A download starts and is offered: accept it (the engine writes the file) or cancel it
    // before returning; unanswered, it is cancelled. Ask no more of it after it finished.
    std::function<void(WebDownload *download)> onDownload;
    // The content process crashed or ended abnormally.
    std::function<void(bool didCrash)> onRendererGone;
    // The content process was killed or ended normally (after terminating an
    // unresponsive one, too).
    std::function<void()> onContentProcessTerminated;
    // The page stopped answering. Without this callback the view does not watch for it.
    std::function<UnresponsiveAction()> onRendererUnresponsive;
    std::function<void(const LoadError &error)> onLoadError;
    std::function<void(const HttpError &error)> onHttpError;
    // Without this callback every request is denied.
    std::function<PermissionAnswer(const PermissionRequest &request)> onPermissionRequest;
    // Asked only while the settings ask for navigation decisions.
    std::function<NavigationDecision(const NavigationRequest &request)> onNavigation;
    // Asked, while the settings ask for request interception, whether the application
    // wants to answer this sub-resource request. It must be quick: the engine waits. Only
    // GET and HEAD requests for style sheets, scripts, images, media and icons are offered:
    // Qt WebEngine answers a request by way of another address, which other requests (other
    // methods, fetch() and XMLHttpRequest, fonts, workers, frames) would notice.
    std::function<bool(const InterceptedRequest &request)> interceptsRequest;
    // Answers a request that `interceptsRequest` took: a substitute, or nothing to let the
    // engine load the request itself.
    std::function<QCoro::Task<std::optional<SubstituteResponse>>(InterceptedRequest request)>
        onInterceptRequest;
    // The page asks to close its window (window.close()).
    std::function<void()> onCloseWindow;
};

} // namespace tamsu
