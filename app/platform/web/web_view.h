#pragma once

#include "platform/web/web_view_events.h"
#include "platform/web/web_view_settings.h"

#include <QUrl>
#include <QWebEngineView>

#include <memory>
#include <optional>

class QWebEngineLoadingInfo;

namespace tamsu {

class WebEngineViewController;
class WebPage;

// What a web view is built from.
struct WebViewOptions {
    WebViewSettings settings;
    UserScripts userScripts;
    // The address loaded first; none when empty.
    QUrl initialUrl;
    // Adopt the new window held under this id (see PendingWindows) instead of starting
    // with a page of its own. Its document is already loading, so the user scripts apply
    // from its next document on.
    std::optional<int> windowId;
};

// An embedded web view on the application's shared profile. It reports its page's events
// through the callbacks it was built with and hands out its WebViewController once built.
class WebView : public QWebEngineView {
    Q_OBJECT
public:
    WebView(WebViewOptions options, WebViewCallbacks callbacks, QWidget *parent = nullptr);
    ~WebView() override;

    WebViewController *controller() const;
    WebPage *webPage() const { return m_page; }

private:
    void connectPage();
    void showOnceAWebPageCommits();
    void onLoadingChanged(const QWebEngineLoadingInfo &info);
    void onTitleChanged(const QString &title);
    void onRenderProcessTerminated(QWebEnginePage::RenderProcessTerminationStatus status);
    void reportFailedResource(const QUrl &url);

    WebViewCallbacks m_callbacks;
    WebPage *m_page;
    std::unique_ptr<WebEngineViewController> m_controller;
};

} // namespace tamsu
