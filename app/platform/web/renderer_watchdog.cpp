/*
 * Probes the page on a repeating timer with a trivial script. Each probe gets a number and a
 * time-out of its own. Answers and time-outs compare their number against the settled mark, and
 * page events move that mark past every probe sent.
 */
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
    , m_timeout(timing().timeout)
{
    m_interval.setInterval(timing().interval);
    connect(&m_interval, &QTimer::timeout, this, &RendererWatchdog::probe);
    connect(page, &QWebEnginePage::loadingChanged, this, &RendererWatchdog::forgetProbes);
    connect(page, &QWebEnginePage::renderProcessPidChanged, this, &RendererWatchdog::forgetProbes);
    connect(page, &QWebEnginePage::lifecycleStateChanged, this, &RendererWatchdog::forgetProbes);
    m_interval.start();
}

void RendererWatchdog::setTiming(std::chrono::milliseconds interval, std::chrono::milliseconds timeout)
{
    timing() = {interval, timeout};
}

void RendererWatchdog::probe()
{
    // No probe while a script dialog blocks the page, while it is not active, or while it has no
    // renderer process.
    if (m_page->isShowingScriptDialog() ||
        m_page->lifecycleState() != QWebEnginePage::LifecycleState::Active || m_page->renderProcessPid() <= 0)
        return;
    // Probes go on while earlier ones wait: the first answer, however late, shows that
    // the page lives.
    const quint64 sent = ++m_lastSent;
    QTimer::singleShot(m_timeout, this, [this, sent] { onProbeTimedOut(sent); });
    m_page->runJavaScript(QStringLiteral("0"), QWebEngineScript::ApplicationWorld,
                          [self = QPointer(this), sent](const QVariant &) {
                              if (self)
                                  self->onAnswer(sent);
                          });
}

void RendererWatchdog::onAnswer(quint64 probe)
{
    // An answer settles its probe and all earlier ones. With probes 1 to 3 out and 2 answering,
    // the time-outs of 1 and 2 are ignored while 3 can still miss.
    if (probe <= m_settledUpTo)
        return;
    m_settledUpTo = probe;
    m_missed = 0;
}

void RendererWatchdog::onProbeTimedOut(quint64 probe)
{
    if (probe <= m_settledUpTo)
        return;
    if (++m_missed < kMissesInARow)
        return;
    // Forgotten first, so the probes still in flight cannot add up to another report at once.
    forgetProbes();
    if (!m_page->isShowingScriptDialog())
        m_onUnresponsive();
}

void RendererWatchdog::forgetProbes()
{
    m_settledUpTo = m_lastSent;
    m_missed = 0;
}

} // namespace tamsu
