/*
 * Builds the studio page's web view from the studio web settings and the controller's main-view
 * user scripts, then passes each page event to the StudioController through callbacks. Every
 * callback holds the controller through a QPointer, so an event arriving after the controller is
 * destroyed is dropped instead of reaching a dangling pointer.
 */
#include "studio/web/main_webview.h"

#include "platform/web/web_engine_layer.h"
#include "studio/app/studio_controller.h"
#include "studio/web/web_settings.h"

#include <QVBoxLayout>

namespace tamsu {

namespace {

// An empty URL becomes nothing rather than an empty string, so the controller can tell a missing
// address apart.
std::optional<QString> addressOf(const QUrl &url)
{
    if (url.isEmpty())
        return std::nullopt;
    return url.toString();
}

// Wraps an answer already known in the task type that the create-window callback must return.
QCoro::Task<bool> handled(bool value)
{
    co_return value;
}

} // namespace

MainWebView::MainWebView(StudioController *controller, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
{

    WebViewOptions options;
    options.settings = studioWebSettings();
    // Without scripts, the view starts with an empty UserScripts.
    options.userScripts = controller->scripts() ? controller->scripts()->forMainView() : UserScripts{};

    QPointer<StudioController> c(controller);
    WebViewCallbacks callbacks;
    callbacks.onCreated = [c](WebViewController *view) {
        if (c)
            c->onMainCreated(view);
    };
    callbacks.onLoadStart = [c](const QUrl &url) {
        if (c)
            c->onMainLoadStart(addressOf(url));
    };
    callbacks.onLoadStop = [c](const QUrl &url) {
        if (c)
            c->onMainLoadStop(addressOf(url));
    };
    callbacks.onHistoryUpdated = [c](const QUrl &url) {
        if (c)
            c->onMainHistory(addressOf(url));
    };
    callbacks.onCreateWindow = [c](CreateWindowRequest request) {
        // Once the controller is gone, the request still counts as handled (true).
        return handled(c ? c->onMainCreateWindow(request) : true);
    };
    callbacks.onDownload = [c](WebDownload *download) {
        if (c)
            c->onMainDownload(download);
    };
    callbacks.onRendererGone = [c](bool) {
        if (c)
            c->onMainRendererGone();
    };
    // Both renderer-loss paths reach the same controller handler.
    callbacks.onContentProcessTerminated = [c] {
        if (c)
            c->onMainRendererGone();
    };
    // An unresponsive renderer is always terminated rather than waited on.
    callbacks.onRendererUnresponsive = [] { return UnresponsiveAction::terminate; };

    m_webView = webEngineLayer().createWebView(std::move(options), std::move(callbacks), this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_webView);
}

} // namespace tamsu
