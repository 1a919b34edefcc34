/*
 * Records what the code under test asks of the web view, in order, in `calls` and
 * `evaluatedScripts`, and answers from results the test has set or queued. Scripts take queued
 * results first in, first out, and registered handlers can be called back as the page would.
 */
#include "support/fake_web_view_controller.h"

namespace tamsu::test {

WebCallResult FakeWebViewController::loadUrl(const QUrl &url)
{
    calls << QStringLiteral("load ") + url.toString();
    // The call is recorded even when it fails, but url() changes only for a successful load.
    if (nextLoadResult.ok)
        m_url = url;
    return nextLoadResult;
}

WebCallResult FakeWebViewController::reload()
{
    calls << QStringLiteral("reload");
    return nextReloadResult;
}

WebCallResult FakeWebViewController::stopLoading()
{
    calls << QStringLiteral("stop");
    return WebCallResult::success();
}

void FakeWebViewController::goBack()
{
    calls << QStringLiteral("back");
}

void FakeWebViewController::goForward()
{
    calls << QStringLiteral("forward");
}

QCoro::Task<ScriptResult> FakeWebViewController::evaluateJavascript(const QString &source)
{
    evaluatedScripts << source;
    // An empty queue answers a default-constructed result; otherwise the oldest queued result is
    // used once.
    if (m_scriptResults.empty())
        co_return ScriptResult{};
    ScriptResult result = std::move(m_scriptResults.front());
    m_scriptResults.pop_front();
    co_return result;
}

void FakeWebViewController::addJavaScriptHandler(const QString &name, ScriptHandler handler)
{
    // insert() replaces any earlier handler of the same name.
    m_handlers.insert(name, std::move(handler));
}

void FakeWebViewController::removeJavaScriptHandler(const QString &name)
{
    m_handlers.remove(name);
}

QCoro::Task<std::optional<QByteArray>> FakeWebViewController::takeScreenshot()
{
    // Screenshots are not recorded in `calls`.
    co_return screenshot;
}

QCoro::Task<WebCallResult> FakeWebViewController::setAllMediaPlaybackSuspended(bool suspended)
{
    calls << (suspended ? QStringLiteral("suspendMedia true") : QStringLiteral("suspendMedia false"));
    co_return mediaResult;
}

QCoro::Task<WebCallResult> FakeWebViewController::pauseAllMediaPlayback()
{
    calls << QStringLiteral("pauseMedia");
    co_return mediaResult;
}

void FakeWebViewController::pause()
{
    calls << QStringLiteral("pause");
}

void FakeWebViewController::resume()
{
    calls << QStringLiteral("resume");
}

void FakeWebViewController::terminateWebContentProcess()
{
    calls << QStringLiteral("terminate");
}

nlohmann::json FakeWebViewController::callHandler(const QString &name, const nlohmann::json &arguments)
{
    const auto it = m_handlers.constFind(name);
    // Answers JSON null when no handler is registered under the name.
    if (it == m_handlers.cend())
        return nullptr;
    return (*it)(arguments);
}

} // namespace tamsu::test
