#pragma once

#include "platform/web/web_view_controller.h"

#include <QHash>
#include <QStringList>

#include <deque>

namespace tamsu::test {

// A scriptable WebViewController: records every call and answers with what the test
// queued. Unqueued script evaluations answer null; screenshots answer `screenshot`.
class FakeWebViewController : public WebViewController {
public:
    WebCallResult loadUrl(const QUrl &url) override;
    WebCallResult reload() override;
    WebCallResult stopLoading() override;
    void goBack() override;
    void goForward() override;
    bool canGoBack() const override { return m_canGoBack; }
    QUrl url() const override { return m_url; }

    QCoro::Task<ScriptResult> evaluateJavascript(const QString &source) override;
    void addJavaScriptHandler(const QString &name, ScriptHandler handler) override;
    void removeJavaScriptHandler(const QString &name) override;

    QCoro::Task<std::optional<QByteArray>> takeScreenshot() override;
    QCoro::Task<WebCallResult> setAllMediaPlaybackSuspended(bool suspended) override;
    QCoro::Task<WebCallResult> pauseAllMediaPlayback() override;
    void pause() override;
    void resume() override;
    void terminateWebContentProcess() override;

    // Calls the handler registered under `name` as the page would; null when none.
    nlohmann::json callHandler(const QString &name, const nlohmann::json &arguments);
    bool hasHandler(const QString &name) const { return m_handlers.contains(name); }

    // What the test controls.
    void setUrl(const QUrl &url) { m_url = url; }
    void setCanGoBack(bool value) { m_canGoBack = value; }
    void queueScriptResult(ScriptResult result) { m_scriptResults.push_back(std::move(result)); }
    WebCallResult nextLoadResult = WebCallResult::success();
    WebCallResult nextReloadResult = WebCallResult::success();
    WebCallResult mediaResult = WebCallResult::success();
    std::optional<QByteArray> screenshot;

    // What the code under test did, in order: "load <url>", "reload", "stop", "back",
    // "forward", "suspendMedia true|false", "pauseMedia", "pause", "resume", "terminate".
    QStringList calls;
    QStringList evaluatedScripts;

private:
    QUrl m_url;
    bool m_canGoBack = false;
    std::deque<ScriptResult> m_scriptResults;
    QHash<QString, ScriptHandler> m_handlers;
};

} // namespace tamsu::test
