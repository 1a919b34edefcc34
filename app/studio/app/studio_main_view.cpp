/*
 * Drives the studio's main web view and the splash over it through a WebViewController, calling
 * the shared `changed` callback after each visible change. Every showSplash bumps a generation
 * and, unless disposed, arms a watchdog timer; a watchdog or ready check that holds an older
 * generation does nothing. Load events from the view move the current address and hide the splash
 * at once on a non-Gemini web page, while a Gemini page hides it only after its ready message plus
 * kReadyDelay. Addresses asked for before attach() are kept and loaded when the controller
 * arrives.
 */
#include "studio/app/studio_main_view.h"

#include "config/built_in_settings.h"
#include "platform/phase_marks.h"
#include "studio/app/diagnostics.h"
#include "studio/app/studio_addresses.h"
#include "studio/config.h"

#include <QUrl>

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace tamsu {

StudioMainView::StudioMainView(Clock &clock, StudioDiagnostics &diagnostics, std::function<void()> changed,
                               QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_diagnostics(diagnostics)
    , m_changed(std::move(changed))
{
}

StudioMainView::~StudioMainView() = default;

void StudioMainView::showSplash()
{
    m_splashMessage.reset();
    m_splashVisible = true;
    // The generation ties this timer to this showing: if the splash is shown again before it
    // fires, the old callback sees a newer generation and returns.
    const int generation = ++m_splashGeneration;
    // A disposed studio has no page left to recover.
    if (m_disposed)
        m_watchdog.reset();
    else
        m_watchdog = m_clock.start(kWatchdogDelay, [this, generation] { onWatchdog(generation); });
    m_diagnostics.log(QStringLiteral("splash show"));
    m_changed();
}

void StudioMainView::onWatchdog(int generation)
{
    if (generation != m_splashGeneration || !m_splashVisible)
        return;
    // This timer has fired; the stages below may start the next one.
    std::unique_ptr<Clock::Timer> fired = std::move(m_watchdog);
    ++m_stuckCount;
    m_diagnostics.log(QStringLiteral("splash stuck count=") + QString::number(m_stuckCount));
    // Escalation by count, reset only by onPageReady: splash up at 0 s, the first watchdog at 40 s
    // reloads and rearms, the second at 80 s loads the sign-in address, the third at 120 s leaves
    // kCouldNotLoad and arms no further timer.
    if (m_stuckCount == 1) {
        showSplash();
        reload();
    } else if (m_stuckCount == 2) {
        showSplash();
        load(googleSignInUrl(m_homeUrl));
    } else {
        m_splashMessage = kCouldNotLoad;
        m_changed();
    }
}

void StudioMainView::hideSplash()
{
    // The timer stops even when the splash is already hidden, so no watchdog outlives a hide.
    m_watchdog.reset();
    if (!m_splashVisible)
        return;
    m_splashVisible = false;
    markPhase("splash hidden");
    m_diagnostics.log(QStringLiteral("splash hide"));
    m_changed();
}

void StudioMainView::showStartFailure(const QString &message)
{
    m_watchdog.reset();
    m_splashMessage = message;
    m_changed();
}

void StudioMainView::load(const QString &url)
{
    // Without a controller only the newest address is kept; attach loads it.
    if (!m_controller) {
        m_pendingUrl = url;
        return;
    }
    m_currentUrl = url;
    markPhase("load requested");
    const WebCallResult result = m_controller->loadUrl(QUrl(url));
    // A failed loadUrl is only logged; m_currentUrl already holds the asked address.
    if (!result.ok)
        m_diagnostics.log(QStringLiteral("loadUrl failed: ") + result.error);
}

void StudioMainView::reload()
{
    // Reloads in place only for a non-empty, non-"about:" address; with "about:blank" or no
    // address, or when the view's reload fails, home is loaded instead.
    if (m_controller && m_currentUrl && !m_currentUrl->isEmpty() &&
        !m_currentUrl->startsWith(QLatin1String("about:"))) {
        if (!m_controller->reload().ok)
            load(m_homeUrl);
        return;
    }
    load(m_homeUrl);
}

bool StudioMainView::onGemini() const
{
    return isGeminiUrl(m_currentUrl);
}

void StudioMainView::attach(WebViewController *controller)
{
    m_controller = controller;
    if (m_pendingUrl) {
        // The kept address is cleared as it is taken, so it loads once.
        const QString url = *std::exchange(m_pendingUrl, std::nullopt);
        load(url);
    }
}

void StudioMainView::onLoadStart(const std::optional<QString> &url)
{
    if (!url)
        return;
    markPhase("load started");
    m_diagnostics.log(QStringLiteral("main start ") + *url);
    // The address follows committed navigations only: this one may still be refused
    // (another application's scheme) or turn into a download, and the page stays.
    if (isGeminiUrl(url) && !m_splashVisible) {
        showSplash();
        m_uncommittedLoadSplash = m_splashGeneration;
    }
    m_changed();
}

void StudioMainView::onLoadStop(const std::optional<QString> &url)
{
    if (!url)
        return;
    m_diagnostics.log(QStringLiteral("main done ") + *url);
    m_uncommittedLoadSplash.reset();
    m_currentUrl = url;
    // A non-Gemini web page hides the splash at once; a Gemini page waits for its ready message.
    if (isWebAddress(*url) && !isGeminiUrl(url))
        hideSplash();
    m_changed();
}

void StudioMainView::onHistory(const std::optional<QString> &url)
{
    if (!url)
        return;
    m_uncommittedLoadSplash.reset();
    // Same address: the uncommitted mark still drops, but nothing visible changed, so no
    // notification.
    if (url == m_currentUrl)
        return;
    m_currentUrl = url;
    m_changed();
}

void StudioMainView::onNavigationDownloads()
{
    // Hides only the splash this load start showed; a later showSplash (watchdog, renderer gone)
    // bumps the generation and keeps its splash.
    if (m_uncommittedLoadSplash == m_splashGeneration && m_splashVisible)
        hideSplash();
    m_uncommittedLoadSplash.reset();
}

void StudioMainView::onRendererGone()
{
    m_diagnostics.log(QStringLiteral("main renderer gone"));
    showSplash();
    reload();
}

void StudioMainView::onPageReady()
{
    markPhase("page ready");
    m_diagnostics.log(QStringLiteral("tamsu-ready"));
    // A ready page ends the escalation and allows one more sign-in request.
    m_stuckCount = 0;
    m_googleSignInStarted = false;
    readyCheck(m_splashGeneration);
}

QCoro::Task<void> StudioMainView::readyCheck(int generation)
{
    // When the wait answers false the check ends without touching anything.
    auto wait = sleepWhileAlive(this, m_clock, kReadyDelay);
    if (!co_await wait)
        co_return;
    // The splash goes only if it was not shown again meanwhile and the view still shows a Gemini
    // page.
    if (generation == m_splashGeneration && onGemini())
        hideSplash();
}

void StudioMainView::onSignInRequest(const QString &address)
{
    // At most one sign-in per ready page; onPageReady clears the flag.
    if (m_googleSignInStarted || StudioConfig::diagSkipSignIn())
        return;
    m_googleSignInStarted = true;
    const QString accountsPrefix =
        QStringLiteral("https://") + QString::fromUtf8(builtin::kGoogleAccountsHost) + u'/';
    // An address on the Google accounts host is followed as given; any other is replaced by the
    // sign-in address built from home.
    const QString target = address.startsWith(accountsPrefix) ? address : googleSignInUrl(m_homeUrl);
    m_diagnostics.log(QStringLiteral("google sign-in → ") + target);
    load(target);
}

QCoro::Task<void> StudioMainView::postToPage(QString text)
{
    if (!m_controller)
        co_return;
    // The text is dumped as a JSON string literal so its quotes, backslashes and newlines arrive
    // escaped inside the script; invalid UTF-8 is replaced rather than throwing.
    const std::string quoted =
        nlohmann::json(text.toStdString()).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    const QString script = QStringLiteral("window.dispatchEvent(new MessageEvent('tamsu-host', {data: ") +
                           QString::fromStdString(quoted) + QStringLiteral("}));");
    const ScriptResult result = co_await m_controller->evaluateJavascript(script);
    if (!result.ok)
        throw std::runtime_error(result.error.toStdString());
}

void StudioMainView::dispose()
{
    // Afterwards showSplash arms no watchdog, and load only keeps addresses as pending since no
    // controller remains.
    m_disposed = true;
    m_watchdog.reset();
    m_controller = nullptr;
}

} // namespace tamsu
