/*
 * Each view's QWebEnginePage. It publishes a WebBridge on a web channel and injects the bridge's
 * page script. It maps WebViewSettings onto the engine's settings and the shared profile. It
 * routes the engine's decisions on navigation, downloads, new windows and permissions through the
 * view's callbacks when the settings enable them, and otherwise declines, cancels or denies. It
 * also counts open script dialogs. A page opened for a new window gets the opener's settings.
 */
#include "platform/web/web_page.h"

#include "platform/web/engine_download.h"
#include "platform/web/pending_windows.h"
#include "platform/web/permission_prompt.h"
#include "platform/web/request_interception.h"
#include "platform/web/web_bridge.h"

#include <QPointer>
#include <QWebChannel>
#include <QWebEngineDownloadRequest>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace tamsu {

namespace {

// A feature outside this switch gives nullopt, which onPermissionRequested denies.
std::optional<PermissionResource> resourceFor(QWebEnginePage::Feature feature)
{
    switch (feature) {
    case QWebEnginePage::MediaVideoCapture:
        return PermissionResource::camera;
    case QWebEnginePage::MediaAudioCapture:
        return PermissionResource::microphone;
    case QWebEnginePage::MediaAudioVideoCapture:
        return PermissionResource::cameraAndMicrophone;
    case QWebEnginePage::Geolocation:
        return PermissionResource::geolocation;
    case QWebEnginePage::Notifications:
        return PermissionResource::notifications;
    case QWebEnginePage::MouseLock:
        return PermissionResource::mouseLock;
    case QWebEnginePage::DesktopVideoCapture:
        return PermissionResource::screenCapture;
    case QWebEnginePage::DesktopAudioVideoCapture:
        return PermissionResource::screenAndAudioCapture;
    }
    return std::nullopt;
}

// window.open() without an address reports "about:blank#blocked"; the page asked for
// about:blank.
std::optional<QUrl> requestedAddress(const QUrl &url)
{
    if (url.isEmpty())
        return std::nullopt;
    // Example: about:blank#blocked has the scheme about and the path blank, so it becomes plain
    // about:blank; an empty address is reported as none.
    if (url.scheme() == QStringLiteral("about") && url.path() == QStringLiteral("blank"))
        return QUrl(QStringLiteral("about:blank"));
    return url;
}

} // namespace

WebPage::WebPage(QWebEngineProfile *profile, QObject *parent)
    : QWebEnginePage(profile, parent)
    , m_channel(new QWebChannel(this))
    , m_bridge(new WebBridge(this))
    , m_interceptor(new PageRequestInterceptor(this))
{
    // Set up in the constructor, so every document this page loads finds the bridge under its
    // channel name.
    m_channel->registerObject(WebBridge::channelName(), m_bridge);
    setWebChannel(m_channel, QWebEngineScript::MainWorld);
    scripts().insert(WebBridge::pageScript());
    // m_settings still holds its defaults here; applying them puts the engine's settings in line
    // with them.
    applySettings(m_settings);

    connect(this, &QWebEnginePage::newWindowRequested, this, &WebPage::onNewWindowRequested);
    connect(this, &QWebEnginePage::featurePermissionRequested, this, &WebPage::onPermissionRequested);
}

WebPage::~WebPage()
{
    // The engine may still ask the interceptor while the page goes away.
    setUrlRequestInterceptor(nullptr);
}

void WebPage::applySettings(const WebViewSettings &settings)
{
    m_settings = settings;
    QWebEngineSettings *s = this->settings();
    s->setAttribute(QWebEngineSettings::JavascriptEnabled, settings.scriptsEnabled);
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, settings.scriptsCanOpenWindows);
    s->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, settings.mediaNeedsUserGesture);
    s->setAttribute(QWebEngineSettings::AllowRunningInsecureContent, settings.mixedContentAllowed);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, settings.fileAccess);
    if (settings.otherSchemesToSystem)
        s->resetUnknownUrlSchemePolicy();
    else
        s->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
    // initialScale is a percentage: 150 gives a zoom factor of 1.5, and 0 or less leaves the zoom
    // unchanged.
    if (settings.initialScale > 0)
        setZoomFactor(settings.initialScale / 100.0);
    // The user agent belongs to the shared profile, so this changes it for every page on that
    // profile; it is written only when it differs.
    if (settings.userAgent && profile()->httpUserAgent() != *settings.userAgent)
        profile()->setHttpUserAgent(*settings.userAgent);
    // m_interceptorInstalled mirrors what the engine has, so repeating the same setting installs
    // nothing again.
    if (settings.requestInterception != m_interceptorInstalled) {
        m_interceptorInstalled = settings.requestInterception;
        setUrlRequestInterceptor(m_interceptorInstalled ? m_interceptor : nullptr);
    }
}

void WebPage::addUserScripts(const UserScripts &userScripts)
{
    for (const UserScript &userScript : userScripts) {
        QWebEngineScript script;
        script.setSourceCode(userScript.source);
        // Scripts are added and never replaced, so passing the same list twice injects each script
        // twice.
        script.setInjectionPoint(QWebEngineScript::DocumentCreation);
        script.setWorldId(QWebEngineScript::MainWorld);
        script.setRunsOnSubFrames(!userScript.mainFrameOnly);
        scripts().insert(script);
    }
}

void WebPage::handleDownload(QWebEngineDownloadRequest *download)
{
    // With a listener, the download is offered wrapped. settleOffer runs as soon as the callback
    // returns, when the offer must already be answered.
    if (m_settings.downloadEvents && m_callbacks && m_callbacks->onDownload) {
        auto *offered = new EngineDownload(download);
        m_callbacks->onDownload(offered);
        offered->settleOffer();
        return;
    }
    // Without a listener the download is always cancelled. Its details are read first, and are
    // reported only when download events are on; an empty suggested name becomes nullopt.
    const QString suggested = download->suggestedFileName();
    const DownloadRequest request{
        download->url(), suggested.isEmpty() ? std::nullopt : std::optional(suggested), download->mimeType()};
    download->cancel();
    if (m_settings.downloadEvents && m_callbacks && m_callbacks->onDownloadRequest)
        m_callbacks->onDownloadRequest(request);
}

bool WebPage::acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame)
{
    // Local files are refused whenever file access is off, before any callback is asked.
    if (url.isLocalFile() && !m_settings.fileAccess)
        return false;
    // Only an explicit allow lets the load proceed; without this callback, every other navigation
    // is accepted.
    if (m_settings.navigationDecisions && m_callbacks && m_callbacks->onNavigation)
        return m_callbacks->onNavigation(NavigationRequest{url, isMainFrame}) == NavigationDecision::allow;
    return true;
}

namespace {

// Counts a script dialog while it is shown (the engine's dialogs run their own loop).
class ScriptDialogScope {
public:
    // The count drops again however the dialog returns, exceptions included.
    explicit ScriptDialogScope(int &count)
        : m_count(count)
    {
        ++m_count;
    }
    ~ScriptDialogScope() { --m_count; }
    // A copy would decrement the count twice.
    ScriptDialogScope(const ScriptDialogScope &) = delete;
    ScriptDialogScope &operator=(const ScriptDialogScope &) = delete;

private:
    int &m_count;
};

} // namespace

void WebPage::javaScriptAlert(const QUrl &securityOrigin, const QString &message)
{
    // The count stays raised while the base dialog runs its own loop, so code running meanwhile
    // can see that a dialog is open.
    const ScriptDialogScope scope(m_scriptDialogs);
    QWebEnginePage::javaScriptAlert(securityOrigin, message);
}

bool WebPage::javaScriptConfirm(const QUrl &securityOrigin, const QString &message)
{
    const ScriptDialogScope scope(m_scriptDialogs);
    return QWebEnginePage::javaScriptConfirm(securityOrigin, message);
}

bool WebPage::javaScriptPrompt(const QUrl &securityOrigin, const QString &message,
                               const QString &defaultValue, QString *result)
{
    const ScriptDialogScope scope(m_scriptDialogs);
    return QWebEnginePage::javaScriptPrompt(securityOrigin, message, defaultValue, result);
}

void WebPage::onNewWindowRequested(QWebEngineNewWindowRequest &request)
{
    // Not opening the window in a page declines it.
    if (!m_settings.multipleWindows || !m_callbacks || !m_callbacks->onCreateWindow)
        return;
    // The new page has no parent. PendingWindows::hold keeps it under the returned id until
    // something adopts or releases it.
    auto *window = new WebPage(profile());
    window->applySettings(m_settings);
    // The engine gets its page before the application hears of the window.
    request.openIn(window);
    const int windowId = PendingWindows::hold(window);
    // A dimension that the page did not ask for comes as 0; it is -1 in the request.
    const QSize asked = request.requestedGeometry().size();
    CreateWindowRequest action{
        windowId, requestedAddress(request.requestedUrl()),
        QSize(asked.width() > 0 ? asked.width() : -1, asked.height() > 0 ? asked.height() : -1)};
    // The continuation is tied to this page: if the page is destroyed before the callback answers,
    // the continuation does not run and the window is not released here.
    QCoro::connect(m_callbacks->onCreateWindow(std::move(action)), this, [windowId](bool handled) {
        if (!handled)
            PendingWindows::release(windowId);
    });
}

void WebPage::onPermissionRequested(const QUrl &origin, Feature feature)
{
    const std::optional<PermissionResource> resource = resourceFor(feature);
    // Geolocation is refused outright when the settings forbid it, and the callback is not asked.
    const bool refusedBySettings = resource == PermissionResource::geolocation && !m_settings.geolocation;
    // Only the answer prompt leads to a dialog; any other answer, a missing callback or an
    // unmapped feature denies.
    const bool prompt =
        resource && !refusedBySettings && m_callbacks && m_callbacks->onPermissionRequest &&
        m_callbacks->onPermissionRequest(PermissionRequest{origin, {*resource}}) == PermissionAnswer::prompt;
    if (!prompt) {
        setFeaturePermission(origin, feature, PermissionDeniedByUser);
        return;
    }
    // The page is held weakly, so an answer that arrives after the page is gone sets nothing.
    PermissionPrompt::ask(QWebEngineView::forPage(this), origin, *resource,
                          [self = QPointer(this), origin, feature](bool granted) {
                              if (self)
                                  self->setFeaturePermission(origin, feature,
                                                             granted ? PermissionGrantedByUser
                                                                     : PermissionDeniedByUser);
                          });
}

} // namespace tamsu
