/*
 * Implements the controller over a WebView held through a QPointer, so each call first checks that
 * the view still exists. Navigation calls act on the view directly. Script evaluation bridges the
 * engine's callback into a coroutine through a shared ScriptCompletion. Script handlers go to the
 * page's WebBridge. Media and lifecycle calls run a page function through evaluateJavascript and
 * set the page's lifecycle state.
 */
#include "platform/web/web_engine_view_controller.h"

#include "platform/web/js_value.h"
#include "platform/web/web_bridge.h"
#include "platform/web/web_page.h"
#include "platform/web/web_view.h"

#include <QBuffer>
#include <QFuture>
#include <QImage>
#include <QPromise>
#include <QWebEngineHistory>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>

#include <csignal>
#include <memory>

namespace tamsu {

namespace {

// 30 attempts, 100 ms apart, give the three seconds the header states; each grab adds its own
// time.
constexpr int kScreenshotAttempts = 30;
constexpr std::chrono::milliseconds kScreenshotRetryDelay{100};

// Completes a script evaluation exactly once: with the engine's answer, or with a
// failure when the engine drops the callback (the page went away).
class ScriptCompletion {
public:
    // The promise starts at once, so the future stays running until finish is called.
    ScriptCompletion() { m_promise.start(); }
    // The engine's callback holds the only other owner. If the engine destroys the callback
    // without calling it, this destructor answers a failure, so the awaiting coroutine never
    // hangs.
    ~ScriptCompletion()
    {
        if (!m_done)
            finish({false, nullptr, QStringLiteral("the page went away before the script answered")});
    }
    QFuture<ScriptResult> future() { return m_promise.future(); }
    void finish(ScriptResult result)
    {
        // Set first, so the destructor that runs after a normal answer adds no second result.
        m_done = true;
        m_promise.addResult(std::move(result));
        m_promise.finish();
    }

private:
    QPromise<ScriptResult> m_promise;
    bool m_done = false;
};

// Compares every pixel with the top-left one after converting to ARGB32, so a blank or
// single-coloured grab counts as not drawn yet. The caller has already rejected a null image.
bool isUniform(const QImage &image)
{
    const QImage pixels = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb first = pixels.pixel(0, 0);
    for (int y = 0; y < pixels.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            if (line[x] != first)
                return false;
        }
    }
    return true;
}

} // namespace

WebEngineViewController::WebEngineViewController(WebView *view)
    : m_view(view)
{
}

WebCallResult WebEngineViewController::loadUrl(const QUrl &url)
{
    // A destroyed view leaves m_view null, so every method fails or does nothing instead of
    // touching it.
    if (!m_view)
        return WebCallResult::failure(QStringLiteral("the web view is gone"));
    if (!url.isValid() || url.isEmpty())
        return WebCallResult::failure(QStringLiteral("not a valid address: ") + url.toString());
    m_view->load(url);
    return WebCallResult::success();
}

WebCallResult WebEngineViewController::reload()
{
    if (!m_view)
        return WebCallResult::failure(QStringLiteral("the web view is gone"));
    m_view->reload();
    return WebCallResult::success();
}

WebCallResult WebEngineViewController::stopLoading()
{
    if (!m_view)
        return WebCallResult::failure(QStringLiteral("the web view is gone"));
    m_view->stop();
    return WebCallResult::success();
}

void WebEngineViewController::goBack()
{
    if (m_view)
        m_view->back();
}

void WebEngineViewController::goForward()
{
    if (m_view)
        m_view->forward();
}

bool WebEngineViewController::canGoBack() const
{
    // False when the view is gone.
    return m_view && m_view->history()->canGoBack();
}

QUrl WebEngineViewController::url() const
{
    return m_view ? m_view->url() : QUrl();
}

QCoro::Task<ScriptResult> WebEngineViewController::evaluateJavascript(const QString &source)
{
    if (!m_view)
        co_return ScriptResult{false, nullptr, QStringLiteral("the web view is gone")};
    // Shared by this coroutine and the engine's callback; whichever drops it last decides between
    // the answer and the failure.
    auto completion = std::make_shared<ScriptCompletion>();
    QFuture<ScriptResult> answer = completion->future();
    m_view->page()->runJavaScript(source, QWebEngineScript::MainWorld, [completion](const QVariant &value) {
        completion->finish({true, jsonFromScriptValue(value), {}});
    });
    // The future was taken above. Dropping this share leaves the callback as the only owner, so
    // the engine discarding it completes the future.
    completion.reset();
    co_return co_await answer;
}

void WebEngineViewController::addJavaScriptHandler(const QString &name, ScriptHandler handler)
{
    if (m_view)
        m_view->webPage()->bridge()->setHandler(name, std::move(handler));
}

void WebEngineViewController::removeJavaScriptHandler(const QString &name)
{
    if (m_view)
        m_view->webPage()->bridge()->removeHandler(name);
}

QCoro::Task<std::optional<QByteArray>> WebEngineViewController::takeScreenshot()
{
    QImage picture;
    // Example: a page that draws after 250 ms gives blank grabs at 0, 100 and 200 ms and breaks on
    // the fourth. After 30 uniform grabs, the last blank picture is encoded anyway.
    for (int attempt = 0; attempt < kScreenshotAttempts; ++attempt) {
        // Checked on each attempt, because during a pause the view may be hidden, resized to
        // nothing, or destroyed.
        if (!m_view || !m_view->isVisible() || m_view->size().isEmpty())
            co_return std::nullopt;
        picture = m_view->grab().toImage();
        if (picture.isNull())
            co_return std::nullopt;
        if (!isUniform(picture))
            break;
        co_await QCoro::sleepFor(kScreenshotRetryDelay);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // A failed encoding gives no picture rather than an empty PNG.
    if (!picture.save(&buffer, "PNG"))
        co_return std::nullopt;
    co_return png;
}

QCoro::Task<WebCallResult> WebEngineViewController::media(const QString &operation)
{
    // Only the fixed words "suspend", "resume" and "pause" reach this string. When the page
    // defines no __tamsuMedia function, the expression yields false.
    auto evaluating = evaluateJavascript(
        QStringLiteral("typeof window.__tamsuMedia === 'function' && window.__tamsuMedia('") + operation +
        QStringLiteral("')"));
    const ScriptResult result = co_await evaluating;
    if (!result.ok)
        co_return WebCallResult::failure(result.error);
    // Anything but JSON true counts as failure, including a function that returns nothing.
    if (result.value != true)
        co_return WebCallResult::failure(QStringLiteral("the page's media cannot be reached"));
    co_return WebCallResult::success();
}

QCoro::Task<WebCallResult> WebEngineViewController::setAllMediaPlaybackSuspended(bool suspended)
{
    return media(suspended ? QStringLiteral("suspend") : QStringLiteral("resume"));
}

QCoro::Task<WebCallResult> WebEngineViewController::pauseAllMediaPlayback()
{
    return media(QStringLiteral("pause"));
}

void WebEngineViewController::pause()
{
    if (!m_view)
        return;
    // The task runs without being awaited, so the freeze below does not wait for the media to
    // suspend.
    media(QStringLiteral("suspend"));
    if (!m_view->isVisible())
        m_view->page()->setLifecycleState(QWebEnginePage::LifecycleState::Frozen);
}

void WebEngineViewController::resume()
{
    if (!m_view)
        return;
    // The page is made Active before the resume script runs, so that script does not reach a
    // frozen page.
    m_view->page()->setLifecycleState(QWebEnginePage::LifecycleState::Active);
    media(QStringLiteral("resume"));
}

void WebEngineViewController::terminateWebContentProcess()
{
    if (!m_view)
        return;
    // A pid of 0 or less means no renderer process is running, so nothing is killed.
    const qint64 pid = m_view->page()->renderProcessPid();
    // SIGKILL ends the renderer at once, with no clean-up inside it.
    if (pid > 0)
        ::kill(static_cast<pid_t>(pid), SIGKILL);
}

} // namespace tamsu
