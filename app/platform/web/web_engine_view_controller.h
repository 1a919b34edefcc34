#pragma once

#include "platform/web/web_view_controller.h"

#include <QPointer>

namespace tamsu {

class WebView;

// The WebViewController of a WebView on Qt WebEngine. It lives and ends with its view.
class WebEngineViewController : public WebViewController {
public:
    explicit WebEngineViewController(WebView *view);

    WebCallResult loadUrl(const QUrl &url) override;
    WebCallResult reload() override;
    WebCallResult stopLoading() override;
    void goBack() override;
    void goForward() override;
    bool canGoBack() const override;
    QUrl url() const override;

    // The script's completion value as JSON. The engine neither waits for promises nor
    // reports exceptions: a script that throws yields null.
    QCoro::Task<ScriptResult> evaluateJavascript(const QString &source) override;
    void addJavaScriptHandler(const QString &name, ScriptHandler handler) override;
    void removeJavaScriptHandler(const QString &name) override;

    // The view stays blank for a moment after a page loads, so a blank picture is taken
    // again for up to three seconds before it is accepted.
    QCoro::Task<std::optional<QByteArray>> takeScreenshot() override;

    QCoro::Task<WebCallResult> setAllMediaPlaybackSuspended(bool suspended) override;
    QCoro::Task<WebCallResult> pauseAllMediaPlayback() override;
    // Suspends media, and freezes the page while it is hidden (Qt refuses to freeze a
    // visible page).
    void pause() override;
    void resume() override;
    void terminateWebContentProcess() override;

private:
    QCoro::Task<WebCallResult> media(const QString &operation);

    QPointer<WebView> m_view;
};

} // namespace tamsu
