#include "platform/web/web_view.h"

#include "platform/debug_log.h"
#include "platform/phase_marks.h"
#include "platform/web/pending_windows.h"
#include "platform/web/renderer_watchdog.h"
#include "platform/web/spare_page.h"
#include "platform/web/web_bridge.h"
#include "platform/web/web_engine_profile.h"
#include "platform/web/web_engine_view_controller.h"
#include "platform/web/web_page.h"

#include <QHostInfo>
#include <QTimer>
#include <QWebEngineLoadingInfo>

namespace tamsu {

namespace {

WebPage *adoptOrCreatePage(const std::optional<int> &windowId)
{
    if (windowId) {
        if (WebPage *page = PendingWindows::take(*windowId))
            return page;
        debugPrint(QStringLiteral("web view: no window waits under id ") + QString::number(*windowId));
    } else if (WebPage *spare = SparePage::take()) {
        return spare;
    }
    return new WebPage(WebEngineProfile::profile());
}

} // namespace

WebView::WebView(WebViewOptions options, WebViewCallbacks callbacks, QWidget *parent)
    : QWebEngineView(parent)
    , m_callbacks(std::move(callbacks))
    , m_page(adoptOrCreatePage(options.windowId))
    , m_controller(std::make_unique<WebEngineViewController>(this))
{
    m_page->setParent(this);
    m_page->applySettings(options.settings);
    m_page->addUserScripts(options.userScripts);
    if (options.transparentBackground)
        m_page->setBackgroundColor(Qt::transparent);
    m_page->setCallbacks(&m_callbacks);
    setPage(m_page);
    connectPage();
    if (options.windowId)
        showOnceAWebPageCommits();

    if (m_callbacks.onRendererUnresponsive && options.settings.scriptsEnabled) {
        // The probe is a script, so a view without scripts is not watched.
        new RendererWatchdog(m_page, [this] {
            if (m_callbacks.onRendererUnresponsive() == UnresponsiveAction::terminate)
                m_controller->terminateWebContentProcess();
        });
    }
    markPhase("view created");
    if (!options.initialUrl.isEmpty())
        load(options.initialUrl);
    QTimer::singleShot(0, this, [this] {
        if (m_callbacks.onCreated)
            m_callbacks.onCreated(m_controller.get());
    });
}

WebView::~WebView()
{
    // The page outlives this body for a moment; it must not reach the callbacks then.
    m_page->setCallbacks(nullptr);
    m_page->bridge()->setResourceFailureListener({});
}

WebViewController *WebView::controller() const
{
    return m_controller.get();
}

void WebView::connectPage()
{
    connect(m_page, &QWebEnginePage::loadingChanged, this, &WebView::onLoadingChanged);
    connect(m_page, &QWebEnginePage::titleChanged, this, &WebView::onTitleChanged);
    connect(m_page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int) {
                onRenderProcessTerminated(status);
            });
    connect(m_page, &QWebEnginePage::urlChanged, this, [this](const QUrl &url) {
        if (m_callbacks.onHistoryUpdated)
            m_callbacks.onHistoryUpdated(url);
    });
    connect(m_page, &QWebEnginePage::loadProgress, this, [this](int progress) {
        if (m_callbacks.onProgressChanged)
            m_callbacks.onProgressChanged(progress);
    });
    connect(m_page, &QWebEnginePage::windowCloseRequested, this, [this] {
        if (m_callbacks.onCloseWindow)
            m_callbacks.onCloseWindow();
    });
    m_page->bridge()->setResourceFailureListener([this](const QUrl &url) { reportFailedResource(url); });
}

// Qt WebEngine 6.4 ends the whole process when it draws a new window whose first document
// its opener wrote (w = window.open(); w.document.write(...)), whether written at once or
// later: the window's content must not be drawn before a navigation brought it a page of
// its own. Until then the view stays hidden; the page itself works (title, scripts,
// opener) and any web address it loads shows it.
void WebView::showOnceAWebPageCommits()
{
    const auto isWebPage = [](const QUrl &url) {
        return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
    };
    if (isWebPage(m_page->url()))
        return;
    hide();
    auto reveal = std::make_shared<QMetaObject::Connection>();
    *reveal = connect(m_page, &QWebEnginePage::urlChanged, this, [this, reveal, isWebPage](const QUrl &url) {
        if (!isWebPage(url))
            return;
        disconnect(*reveal);
        show();
    });
}

void WebView::onLoadingChanged(const QWebEngineLoadingInfo &info)
{
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        if (m_callbacks.onLoadStart)
            m_callbacks.onLoadStart(info.url());
        break;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        if (m_callbacks.onLoadStop)
            m_callbacks.onLoadStop(info.url());
        break;
    case QWebEngineLoadingInfo::LoadFailedStatus:
        // An HTTP error status still brings the server's document.
        if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain) {
            if (m_callbacks.onHttpError)
                m_callbacks.onHttpError(HttpError{info.url(), info.errorCode()});
            if (m_callbacks.onLoadStop)
                m_callbacks.onLoadStop(info.url());
        } else if (m_callbacks.onLoadError) {
            m_callbacks.onLoadError(LoadError{info.url(), true, info.errorString(), info.errorCode()});
        }
        break;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
        // Stopped, replaced by another navigation or turned into a download: no error.
        break;
    }
}

namespace {

// An address as the engine shows it in place of a missing title: without "http://" or
// "https://" and without a trailing "/".
QString bareAddress(QString address)
{
    for (const QString &scheme : {QStringLiteral("http://"), QStringLiteral("https://")}) {
        if (address.startsWith(scheme))
            address.remove(0, scheme.size());
    }
    if (address.endsWith(u'/'))
        address.chop(1);
    return address;
}

} // namespace

void WebView::onTitleChanged(const QString &title)
{
    if (!m_callbacks.onTitleChanged)
        return;
    // The engine stands the address in for a document without a title.
    const QUrl url = m_page->url();
    const QString bare = bareAddress(title);
    const bool addressStandIn = !title.isEmpty() && (bare == bareAddress(url.toString()) ||
                                                     bare == bareAddress(url.toDisplayString()));
    m_callbacks.onTitleChanged(addressStandIn ? QString() : title);
}

void WebView::onRenderProcessTerminated(QWebEnginePage::RenderProcessTerminationStatus status)
{
    switch (status) {
    case QWebEnginePage::CrashedTerminationStatus:
    case QWebEnginePage::AbnormalTerminationStatus:
        if (m_callbacks.onRendererGone)
            m_callbacks.onRendererGone(status == QWebEnginePage::CrashedTerminationStatus);
        break;
    case QWebEnginePage::KilledTerminationStatus:
    case QWebEnginePage::NormalTerminationStatus:
        if (m_callbacks.onContentProcessTerminated)
            m_callbacks.onContentProcessTerminated();
        break;
    }
}

void WebView::reportFailedResource(const QUrl &url)
{
    if (!m_callbacks.onLoadError)
        return;
    // The page only knows that the resource failed; a host that does not resolve is
    // what the owner most needs to tell from other failures.
    QHostInfo::lookupHost(url.host(), this, [this, url](const QHostInfo &host) {
        const bool unresolved = host.error() == QHostInfo::HostNotFound;
        if (m_callbacks.onLoadError)
            m_callbacks.onLoadError(LoadError{url, false,
                                              unresolved ? QStringLiteral("net::ERR_NAME_NOT_RESOLVED")
                                                         : QStringLiteral("net::ERR_FAILED"),
                                              unresolved ? -105 : -2});
    });
}

} // namespace tamsu
