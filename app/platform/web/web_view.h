#pragma once

#include "platform/web/web_view_events.h"
#include "platform/web/web_view_options.h"

#include <QWebEngineView>

#include <memory>

class QWebEngineLoadingInfo;

namespace tamsu {

class WebEngineViewController;
class WebPage;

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
