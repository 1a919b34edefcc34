/*
 * Holds the in-app browser's page state and joins the web view to the helpers that do the work: a
 * share bridge, a download queue, and a network recovery that also owns the request proxy.
 * callbacks() gives the web view lambdas that forward here, and onCreated stores the controller
 * and registers the page's message handlers. Each load stop clears the error state, checks for a
 * completed sign-in and evaluates the main page script. Changes to the exposed fields end in
 * notify, whose changed signal the screen turns into a rebuild of its layers. start is called
 * after construction to hook application state, download permissions and the style-rule fetch.
 */
#include "screens/in_app_browser/in_app_webview_state.h"

#include "config/built_in_settings.h"
#include "net/host_lookup.h"
#include "platform/debug_log.h"
#include "platform/web/user_agent.h"
#include "screens/in_app_browser/doh_request_proxy.h"
#include "screens/in_app_browser/in_app_download_queue.h"
#include "screens/in_app_browser/in_app_page_scripts.h"
#include "screens/in_app_browser/network_recovery.h"
#include "services/api_service.h"
#include "utils/clock.h"

#include <QGuiApplication>

#include <stdexcept>

namespace tamsu {

namespace {

QString host(const char *name)
{
    return QString::fromUtf8(name);
}

// The proxy's answer to an intercepted request; nothing once the screen is gone.
QCoro::Task<std::optional<SubstituteResponse>> proxyThrough(QPointer<DohRequestProxy> proxy,
                                                            InterceptedRequest request)
{
    // The proxy belongs to the network recovery, a child of this state; null here means the state
    // was gone when the request came, and the engine gets no substitute.
    if (!proxy)
        co_return std::nullopt;
    auto answer = proxy->proxyRequest(std::move(request));
    co_return co_await answer;
}

// The snack bar's text for a download that failed: the reason, said once.
QString downloadFailureText(const QString &error)
{
    static const QString failed = QStringLiteral("Download failed");
    // Prefixes the reason unless it already starts with the phrase: "timeout" becomes "Download
    // failed: timeout", while "Download failed: disk full" is kept as it is.
    return error.startsWith(failed) ? error : failed + QStringLiteral(": ") + error;
}

} // namespace

InAppWebViewState::InAppWebViewState(Options options, InAppShareBridge::ShareSheetFunction shareSheet,
                                     Clock &clock, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_clock(clock)
    , m_share(new InAppShareBridge(std::move(shareSheet), clock, this))
    , m_downloads(new InAppDownloadQueue(clock, this))
    , m_recovery(
          new NetworkRecovery(m_options.url, NetworkSettings::current(), clock, HostLookup::instance(), this))
    , m_hideSelectors(InAppPageScripts::defaultHideSelectors())
    , m_styleRules(InAppPageScripts::defaultStyleRules())
{
    // The share bridge's changes and snacks are passed on as this state's own, so the screen
    // listens to one object.
    connect(m_share, &InAppShareBridge::changed, this, &InAppWebViewState::changed);
    connect(m_share, &InAppShareBridge::snackRequested, this, &InAppWebViewState::snackRequested);

    m_downloads->setBlobResolverScript(&InAppPageScripts::blobResolverScript);
    // The queue's download fields are copied here so the screen reads them from this state like
    // the rest.
    connect(m_downloads, &InAppDownloadQueue::changed, this, [this] {
        m_isDownloading = m_downloads->isDownloading();
        m_downloadLabel = m_downloads->downloadLabel();
        notify();
    });
    connect(m_downloads, &InAppDownloadQueue::runSaved, this, [this](const QString &message) {
        // Saved runs show a snack only when the screen asked for it; failures below always do.
        if (m_options.showDownloadSnack)
            Q_EMIT snackRequested(InAppSnack{true, message, std::chrono::seconds(3)});
    });
    // A failed download would otherwise leave the user waiting for a file that never comes.
    connect(m_downloads, &InAppDownloadQueue::entryFailed, this, [this](const QString &error) {
        Q_EMIT snackRequested(InAppSnack{false, downloadFailureText(error), std::chrono::seconds(4)});
    });
    connect(m_recovery, &NetworkRecovery::changed, this, &InAppWebViewState::showRecovery);
    // Loading is only recorded here, without notify; the layers see it at the next change.
    connect(m_recovery, &NetworkRecovery::loadingChanged, this,
            [this](bool loading) { m_isLoading = loading; });
}

void InAppWebViewState::showRecovery()
{
    // Copies the recovery's error, connecting and retry fields, from which the layers choose
    // between the connecting overlay with its attempt count and the error view.
    m_hasError = m_recovery->hasError();
    m_isConnecting = m_recovery->isConnecting();
    m_retryCount = m_recovery->retryCount();
    notify();
}

void InAppWebViewState::start()
{
    // The cast gives null when the application is not a QGuiApplication; then the page is never
    // paused or resumed.
    if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(application, &QGuiApplication::applicationStateChanged, this,
                &InAppWebViewState::onApplicationStateChanged);
    m_downloads->initializePermissions();
    fetchStyleRules();
}

WebViewSettings InAppWebViewState::webViewSettings()
{
    WebViewSettings settings;
    settings.scriptsEnabled = true;
    settings.navigationDecisions = true;
    settings.mediaNeedsUserGesture = false;
    settings.mixedContentAllowed = false;
    settings.userAgent = QString::fromLatin1(kStudioUserAgent);
    settings.initialScale = 100;
    settings.fileAccess = false;
    settings.scriptsCanOpenWindows = true;
    settings.multipleWindows = true;
    settings.downloadEvents = true;
    settings.geolocation = false;
    // Interception lets the recovery's proxy answer chosen requests itself; interceptsRequest in
    // callbacks decides which.
    settings.requestInterception = true;
    return settings;
}

UserScripts InAppWebViewState::userScripts()
{
    // Only the early page script is installed up front; the main script is evaluated after each
    // load stop.
    return {UserScript{InAppPageScripts::earlyScript(), true}};
}

WebViewCallbacks InAppWebViewState::callbacks()
{
    // Each callback holds the state through a QPointer and does nothing if the state is gone when
    // the engine calls it.
    QPointer<InAppWebViewState> self(this);
    WebViewCallbacks callbacks;
    callbacks.onCreated = [self](WebViewController *controller) {
        if (self)
            self->onCreated(controller);
    };
    callbacks.onLoadStart = [self](const QUrl &url) {
        if (self)
            self->onLoadStart(url);
    };
    callbacks.onLoadStop = [self](const QUrl &url) {
        if (self)
            self->onLoadStop(url);
    };
    callbacks.onProgressChanged = [self](int progress) {
        // The engine reports whole percents: 50 becomes 0.5.
        if (self)
            self->updateProgress(progress / 100.0);
    };
    callbacks.onLoadError = [self](const LoadError &error) {
        if (self)
            self->handleLoadError(error);
    };
    callbacks.onHttpError = [self](const HttpError &error) {
        if (self)
            self->onHttpError(error);
    };
    callbacks.onNavigation = [self](const NavigationRequest &request) {
        // With the state gone, navigation is allowed rather than blocked.
        return self ? self->decideNavigation(request) : NavigationDecision::allow;
    };
    callbacks.onDownloadRequest = [self](const DownloadRequest &request) {
        if (self)
            self->handleDownloadRequest(request);
    };
    callbacks.interceptsRequest = [self](const InterceptedRequest &request) {
        // Only requests the proxy claims are intercepted; with the state gone none are.
        return self && self->m_recovery->proxy().intercepts(request);
    };
    callbacks.onInterceptRequest = [self](InterceptedRequest request) {
        return proxyThrough(self ? &self->m_recovery->proxy() : nullptr, std::move(request));
    };
    callbacks.onPermissionRequest = [](const PermissionRequest &request) {
        return permissionAnswer(request);
    };
    return callbacks;
}

void InAppWebViewState::notify()
{
    Q_EMIT changed();
}

void InAppWebViewState::onCreated(WebViewController *controller)
{
    // The controller is first known here, so the download queue and recovery get it now; until
    // then runMainScript, handleBack and application-state changes do nothing.
    m_controller = controller;
    m_webViewCreated = true;
    m_downloads->setController(controller);
    m_recovery->setController(controller);
    QPointer<InAppWebViewState> self(this);
    controller->addJavaScriptHandler(
        QStringLiteral("shareHandler"), [self](const nlohmann::json &arguments) -> nlohmann::json {
            return self ? self->m_share->handleShare(arguments) : nlohmann::json();
        });
    controller->addJavaScriptHandler(
        QStringLiteral("shareMultipleHandler"), [self](const nlohmann::json &arguments) -> nlohmann::json {
            return self ? self->m_share->handleShareMultiple(arguments) : nlohmann::json();
        });
    // The three download channel names share one lambda that carries its name, and
    // handleDownloadMessage dispatches on it.
    for (const QString &name : {QStringLiteral("downloadHandler"), QStringLiteral("downloadMultipleHandler"),
                                QStringLiteral("NativeDownloadChannel")}) {
        controller->addJavaScriptHandler(
            name, [self, name](const nlohmann::json &arguments) -> nlohmann::json {
                return self ? self->handleDownloadMessage(name, arguments) : nlohmann::json();
            });
    }
}

void InAppWebViewState::onLoadStart(const QUrl &)
{
    // The early page script runs as a user script at the start of every document: at the
    // engine's load-start notice the new document does not exist yet.
    m_isLoading = true;
    notify();
}

bool InAppWebViewState::isSignInSuccessUrl(const QString &address)
{
    // Three tests in order: the account management host anywhere in the address; the accounts host
    // directly followed by a consent, approval or service-login path; or the accounts host
    // together with any of three markers. An address with neither host is never a success.
    const QString accounts = host(builtin::kGoogleAccountsHost);
    if (address.contains(host(builtin::kGoogleAccountManagementHost)))
        return true;
    for (const char *path : {"/signin/oauth/consent", "/o/oauth2/approval", "/ServiceLogin?service"}) {
        if (address.contains(accounts + QLatin1String(path)))
            return true;
    }
    if (!address.contains(accounts))
        return false;
    for (const char *marker : {"checkSessionInfo", "ManageAccount", "reauthProofToken"}) {
        if (address.contains(QLatin1String(marker)))
            return true;
    }
    return false;
}

QCoro::Task<void> InAppWebViewState::onLoadStop(QUrl url)
{
    QPointer<InAppWebViewState> self(this);
    // A finished load clears the error, connecting and retry state, so a load that succeeds after
    // a retry hides the error view.
    m_isLoading = false;
    m_hasError = false;
    m_isConnecting = false;
    m_retryCount = 0;
    m_recovery->handleLoadStop();
    notify();

    // Checked only when the screen has a close callback, and acted on at most once:
    // m_signInHandled is set after the wait and checked again there, because another load stop may
    // have finished its own wait first.
    if (m_options.hasOnClose && !url.isEmpty() && !m_signInHandled && isSignInSuccessUrl(url.toString())) {
        debugPrint(QStringLiteral("[GoogleLogin] Detected success URL: ") + url.toString());
        // The state can be destroyed during the wait, hence the QPointer check after it.
        co_await sleepFor(m_clock, kSignInDelay);
        if (!self || m_signInHandled)
            co_return;
        m_signInHandled = true;
        Q_EMIT backToHomeRequested();
        // The screen may close and destroy this state in reaction to the signal; then the main
        // script is not run.
        if (!self)
            co_return;
    }
    // Built from the current hide selectors and style rules, so rules fetched later reach the page
    // at the next load stop.
    auto script = runMainScript();
    co_await script;
}

QCoro::Task<void> InAppWebViewState::runMainScript()
{
    if (!m_controller)
        co_return;
    QString source;
    // Building the script can throw; the page then stays without it and the load itself is not
    // affected.
    try {
        source = InAppPageScripts::mainScript(m_hideSelectors, m_styleRules);
    } catch (const std::exception &error) {
        debugPrint(QStringLiteral("Main page script not built: ") + QString::fromUtf8(error.what()));
        co_return;
    }
    auto evaluation = m_controller->evaluateJavascript(source);
    const ScriptResult result = co_await evaluation;
    if (!result.ok)
        debugPrint(QStringLiteral("Main page script failed: ") + result.error);
}

void InAppWebViewState::updateProgress(double value)
{
    const std::chrono::microseconds now = m_clock.now();
    // Throttled to one update per kProgressInterval, except that the first update and any value of
    // 1.0 or more always pass. With 0.3 at one moment and 0.5 just after, the 0.5 is dropped, but
    // a 1.0 right after is kept, so the bar reaches its end.
    if (m_lastProgressUpdate && now - *m_lastProgressUpdate < kProgressInterval && value < 1.0)
        return;
    // The time is recorded even when the value is unchanged, which restarts the interval.
    m_lastProgressUpdate = now;
    if (value != m_progress) {
        m_progress = value;
        notify();
    }
}

PermissionAnswer InAppWebViewState::permissionAnswer(const PermissionRequest &request)
{
    QStringList names;
    for (PermissionResource resource : request.resources)
        names << permissionResourceName(resource);
    debugPrint(QStringLiteral("WebView permission request: [") + names.join(QStringLiteral(", ")) + u']');
    QList<PermissionResource> remaining = request.resources;
    // Camera and microphone are never asked for: a request for only those, or for nothing, is
    // denied, and one that also names another resource gets a prompt.
    remaining.removeIf([](PermissionResource resource) {
        return resource == PermissionResource::camera || resource == PermissionResource::microphone ||
               resource == PermissionResource::cameraAndMicrophone;
    });
    return remaining.isEmpty() ? PermissionAnswer::deny : PermissionAnswer::prompt;
}

void InAppWebViewState::handleBack()
{
    if (!m_controller)
        return;
    // Back moves through the page's history first; only on its first page does the screen close.
    if (m_controller->canGoBack())
        m_controller->goBack();
    else
        Q_EMIT backToHomeRequested();
}

void InAppWebViewState::onApplicationStateChanged(Qt::ApplicationState state)
{
    if (!m_controller)
        return;
    // Inactive and hidden pause the page as well as suspended; only active resumes it.
    if (state == Qt::ApplicationSuspended || state == Qt::ApplicationInactive ||
        state == Qt::ApplicationHidden)
        m_controller->pause();
    else if (state == Qt::ApplicationActive)
        m_controller->resume();
}

void InAppWebViewState::onHttpError(const HttpError &error)
{
    // HTTP errors are only logged; they do not reach the recovery, so no error view appears for
    // them.
    debugPrint(QStringLiteral("HTTP error: ") + QString::number(error.statusCode) + QStringLiteral(" for ") +
               error.url.toString());
}

void InAppWebViewState::handleLoadError(const LoadError &error)
{
    // Load errors and retries go to the recovery, which answers through its changed signal into
    // showRecovery.
    m_recovery->handleLoadError(error);
}

void InAppWebViewState::retry()
{
    m_recovery->retry();
}

NavigationDecision InAppWebViewState::decideNavigation(const NavigationRequest &request)
{
    return m_downloads->decideNavigation(request);
}

void InAppWebViewState::handleDownloadRequest(const DownloadRequest &request)
{
    m_downloads->handleDownloadRequest(request);
}

nlohmann::json InAppWebViewState::handleDownloadMessage(const QString &handler,
                                                        const nlohmann::json &arguments)
{
    if (handler == QLatin1String("downloadHandler"))
        return m_downloads->downloadHandler(arguments);
    if (handler == QLatin1String("downloadMultipleHandler"))
        return m_downloads->downloadMultipleHandler(arguments);
    if (handler == QLatin1String("NativeDownloadChannel"))
        return m_downloads->nativeDownloadChannel(arguments);
    // An unknown handler name gets a JSON null.
    return nullptr;
}

QCoro::Task<void> InAppWebViewState::fetchStyleRules()
{
    // m_styleRulesFetched is set only on success, so a failed fetch keeps the defaults from the
    // constructor and a later call tries again.
    if (m_styleRulesFetched)
        co_return;
    QPointer<InAppWebViewState> self(this);
    auto fetch = ApiService::getWebviewStyleRules();
    const std::optional<WebviewStyleRules> rules = co_await fetch;
    // A failed fetch, or a state destroyed during the request, ends here without touching the
    // rules.
    if (!rules || !self)
        co_return;
    m_hideSelectors = rules->hideSelectors;
    m_styleRules = rules->styleRules;
    m_styleRulesFetched = true;
    debugPrint(QStringLiteral("[StyleRules] Loaded ") + QString::number(m_hideSelectors.size()) +
               QStringLiteral(" hide selectors, ") + QString::number(m_styleRules.size()) +
               QStringLiteral(" style rules from backend"));
    // Notifies now, though the new rules reach the page only at the next load stop.
    notify();
}

} // namespace tamsu
