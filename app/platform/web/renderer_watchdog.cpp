#include "platform/web/renderer_watchdog.h"

#include "platform/web/web_page.h"

#include <QPointer>
#include <QWebEngineLoadingInfo>
#include <QWebEngineScript>

namespace tamsu {

namespace {

struct Timing {
    std::chrono::milliseconds interval{5000};
    std::chrono::milliseconds timeout{10000};
};

Timing &timing()
{
    static Timing s_timing;
    return s_timing;
}

} // namespace

RendererWatchdog::RendererWatchdog(WebPage *page, std::function<void()> onUnresponsive)
    : QObject(page)
    , m_page(page)
    , m_onUnresponsive(std::move(onUnresponsive))
{
    m_interval.setInterval(timing().interval);
    m_timeout.setInterval(timing().timeout);
    m_timeout.setSingleShot(true);
    connect(&m_interval, &QTimer::timeout, this, &RendererWatchdog::probe);
    connect(&m_timeout, &QTimer::timeout, this, [this] {
        forgetProbe();
        if (!m_page->isShowingScriptDialog())
            m_onUnresponsive();
    });
    connect(page, &QWebEnginePage::loadingChanged, this, &RendererWatchdog::forgetProbe);
    connect(page, &QWebEnginePage::renderProcessPidChanged, this, &RendererWatchdog::forgetProbe);
    connect(page, &QWebEnginePage::lifecycleStateChanged, this, &RendererWatchdog::forgetProbe);
    m_interval.start();
}

void RendererWatchdog::setTiming(std::chrono::milliseconds interval, std::chrono::milliseconds timeout)
{
    timing() = {interval, timeout};
}

void RendererWatchdog::probe()
{
    if (m_timeout.isActive() || m_page->isShowingScriptDialog() ||
        m_page->lifecycleState() != QWebEnginePage::LifecycleState::Active || m_page->renderProcessPid() <= 0)
        return;
    const quint64 generation = ++m_generation;
    m_timeout.start();
    m_page->runJavaScript(QStringLiteral("0"), QWebEngineScript::ApplicationWorld,
                          [self = QPointer(this), generation](const QVariant &) {
                              if (self && self->m_generation == generation)
                                  self->m_timeout.stop();
                          });
}

void RendererWatchdog::forgetProbe()
{
    ++m_generation;
    m_timeout.stop();
}

} // namespace tamsu
