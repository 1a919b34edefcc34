#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>
#include <nlohmann/json.hpp>

#include <functional>
#include <optional>

namespace tamsu {

// Outcome of a web view call that can fail; `error` says why when `ok` is false.
struct WebCallResult {
    bool ok = true;
    QString error;

    static WebCallResult success() { return {}; }
    static WebCallResult failure(QString why) { return {false, std::move(why)}; }
};

// Result of evaluating a script in the page: its JSON value, or the error.
struct ScriptResult {
    bool ok = true;
    nlohmann::json value;
    QString error;
};

// A page's request to open a new window. The window id identifies the pending
// window so that another web view can adopt it.
struct CreateWindowRequest {
    int windowId = 0;
    std::optional<QUrl> url; // the requested address, when the page gave one
    QSize requestedSize;     // invalid when the page asked for none; -1 for a dimension it left out
};

// A download that a page started; the engine saves nothing itself.
struct DownloadRequest {
    QUrl url;
    std::optional<QString> suggestedFilename;
    QString mimeType;
};

// Receives the page's argument list and answers it with a JSON value (null for none).
using ScriptHandler = std::function<nlohmann::json(const nlohmann::json &arguments)>;

// The controller of one embedded web view. Logic that drives a web view talks to this
// interface only, so it runs against the real engine or against a fake in tests.
// A controller lives and ends with its web view.
class WebViewController {
public:
    virtual ~WebViewController() = default;

    virtual WebCallResult loadUrl(const QUrl &url) = 0;
    virtual WebCallResult reload() = 0;
    virtual WebCallResult stopLoading() = 0;
    virtual void goBack() = 0;
    virtual void goForward() = 0;
    virtual bool canGoBack() const = 0;
    // The current address; empty when there is none.
    virtual QUrl url() const = 0;

    virtual QCoro::Task<ScriptResult> evaluateJavascript(const QString &source) = 0;
    // Registers (or replaces) the handler the page calls under `name`.
    virtual void addJavaScriptHandler(const QString &name, ScriptHandler handler) = 0;
    virtual void removeJavaScriptHandler(const QString &name) = 0;

    // PNG bytes of the visible page; nothing when no picture could be taken.
    virtual QCoro::Task<std::optional<QByteArray>> takeScreenshot() = 0;

    virtual QCoro::Task<WebCallResult> setAllMediaPlaybackSuspended(bool suspended) = 0;
    virtual QCoro::Task<WebCallResult> pauseAllMediaPlayback() = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    // Ends the page's content process, for a page that stopped responding.
    virtual void terminateWebContentProcess() = 0;
};

} // namespace tamsu
