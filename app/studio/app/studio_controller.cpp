#include "studio/app/studio_controller.h"

#include "config/built_in_settings.h"
#include "engine/binary_messenger.h"
#include "engine/method_channel.h"
#include "models/json_value.h"
#include "platform/debug_log.h"
#include "platform/folders.h"
#include "platform/phase_marks.h"
#include "platform/url_opener.h"
#include "platform/window_control.h"
#include "studio/app/page_messages.h"
#include "studio/config.h"
#include "studio/web/download_saver.h"
#include "utils/off_thread.h"

#include <QDir>
#include <QMetaObject>
#include <QPointer>
#include <QUrl>

#include <execinfo.h>

#include <exception>
#include <stdexcept>

namespace tamsu {

namespace {

const QString kTamsuHandler = QStringLiteral("tamsu");
const QString kNativeChannel = QStringLiteral("tamsu/native");

QString orNull(const std::optional<QString> &text)
{
    return text ? *text : QStringLiteral("null");
}

std::optional<QString> urlText(const std::optional<QUrl> &url)
{
    if (!url)
        return std::nullopt;
    return url->toString();
}

QString hostOf(const QString &address)
{
    const QUrl url(address);
    return url.isValid() ? url.host().toLower() : QString();
}

QString schemeOf(const QString &address)
{
    const QUrl url(address);
    return url.isValid() ? url.scheme().toLower() : QString();
}

bool isWebAddress(const QString &address)
{
    return address.startsWith(QLatin1String("http://")) || address.startsWith(QLatin1String("https://"));
}

// Schemes that another application may be asked to open: they name a person or a number,
// never a file, a share or a program on this computer.
bool isSafeExternalAddress(const QString &address)
{
    static const QStringList schemes{QStringLiteral("mailto"), QStringLiteral("tel"), QStringLiteral("sms")};
    return schemes.contains(schemeOf(address));
}

// Schemes that a web view shows by itself without reaching into this computer.
bool isViewableAddress(const QString &address)
{
    static const QStringList schemes{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("about"),
                                     QStringLiteral("data"), QStringLiteral("blob")};
    return schemes.contains(schemeOf(address));
}

std::optional<QString> firstText(const nlohmann::json &arguments)
{
    if (!arguments.is_array() || arguments.empty() || !arguments.front().is_string())
        return std::nullopt;
    return QString::fromStdString(arguments.front().get<std::string>());
}

QString currentStackTrace()
{
    void *frames[64];
    const int count = backtrace(frames, 64);
    char **symbols = backtrace_symbols(frames, count);
    if (!symbols)
        return {};
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << QString::fromLocal8Bit(symbols[i]);
    free(symbols);
    return lines.join(u'\n');
}

QCoro::Task<void> nothingToDo()
{
    co_return;
}

} // namespace

bool isGeminiUrl(const std::optional<QString> &address)
{
    if (!address)
        return false;
    return address->toLower().startsWith(QString::fromUtf8(builtin::kGeminiOrigin).toLower() + u'/');
}

QString googleSignInUrl(const QString &address)
{
    return QStringLiteral("https://") + QString::fromUtf8(builtin::kGoogleAccountsHost) +
           QStringLiteral("/ServiceLogin?continue=") +
           QString::fromLatin1(QUrl::toPercentEncoding(address, QByteArrayLiteral("!*'()")));
}

bool isAuthPopupUrl(const std::optional<QString> &address)
{
    if (!address || address->isEmpty())
        return true;
    if (address->toLower().startsWith(QLatin1String("about:blank")))
        return true;
    const QString host = hostOf(*address);
    return host == QString::fromUtf8(builtin::kGoogleAccountsHost).toLower() ||
           host == QString::fromUtf8(builtin::kYoutubeAccountsHost).toLower();
}

QString siteOf(const std::optional<QString> &address)
{
    if (!address)
        return {};
    QString host = hostOf(*address);
    if (host.startsWith(QLatin1String("www.")))
        host = host.mid(4);
    const QStringList labels = host.split(u'.');
    if (labels.size() >= 3)
        return labels.sliced(labels.size() - 2).join(u'.');
    return host;
}

StudioController::StudioController(QString embeddedUrl, TokenGetter relayToken, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_embeddedUrl(std::move(embeddedUrl))
    , m_tokenGetter(std::move(relayToken))
    , m_clock(clock)
    , m_downloads(new DownloadSaver(nullptr, this))
{
}

StudioController::~StudioController() = default;

void StudioController::notify()
{
    if (!m_disposed)
        Q_EMIT changed();
}

// ---- lifecycle ----

QCoro::Task<void> StudioController::start()
{
    co_await startEmbedded();
}

QCoro::Task<void> StudioController::startEmbedded()
{
    QPointer self(this);
    QString error;
    try {
        showSplash();
        const QString dataDir = co_await resolveDataDir();
        if (!self)
            co_return;
        m_dataDir = dataDir;
        StudioScripts scripts = co_await StudioScripts::load();
        if (!self)
            co_return;
        m_scripts = std::move(scripts);
        m_ready = true;
        markPhase("studio ready");
        m_homeUrl = m_embeddedUrl;
        notify();
        loadMain(m_homeUrl);
        installNativeMenu();
        m_diagnostics.scheduleSnapshot(
            [self]() -> WebViewController * { return self ? self->m_mainController : nullptr; },
            [self]() -> QCoro::Task<void> {
                return self ? self->postToPage(QStringLiteral("tamsu-dump-source")) : nothingToDo();
            });
        co_return;
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    } catch (...) {
        error = QStringLiteral("unknown error");
    }
    if (!self)
        co_return;
    debugPrint(QStringLiteral("[TAMSU] studio surface failed: ") + error + u'\n' + currentStackTrace());
    m_watchdog.reset();
    m_splashMessage = QStringLiteral("TAMSU Studio couldn't start:\n") + error;
    notify();
}

QCoro::Task<QString> StudioController::resolveDataDir()
{
    QString path;
    if (const auto configured = StudioConfig::env(QStringLiteral("TAMSU_DATA_DIR"))) {
        path = *configured;
    } else {
        const auto support = Folders::instance().applicationSupport();
        if (!support)
            throw std::runtime_error("No application support folder");
        path = *support + QStringLiteral("/TamsuStudio");
    }
    if (!QDir().mkpath(path))
        throw std::runtime_error("Cannot create the data folder " + path.toStdString());
    co_return path;
}

void StudioController::openEmbeddedUrl(const QString &url)
{
    if (url == m_homeUrl || !m_ready)
        return;
    m_homeUrl = url;
    hidePanel();
    showSplash();
    loadMain(m_homeUrl);
}

void StudioController::dispose()
{
    m_disposed = true;
    m_watchdog.reset();
    disconnect(this, &StudioController::changed, nullptr, nullptr);
    // The web views end with the studio; what still runs must not reach them.
    m_mainController = nullptr;
    m_panelController = nullptr;
    m_messageParts.clear();
}

// ---- splash and main view ----

void StudioController::showSplash()
{
    m_splashMessage.reset();
    m_splashVisible = true;
    const int generation = ++m_splashGeneration;
    // A disposed studio has no page left to recover.
    if (m_disposed)
        m_watchdog.reset();
    else
        m_watchdog = m_clock.start(kWatchdogDelay, [this, generation] { onWatchdog(generation); });
    m_diagnostics.log(QStringLiteral("splash show"));
    notify();
}

void StudioController::onWatchdog(int generation)
{
    if (generation != m_splashGeneration || !m_splashVisible)
        return;
    // This timer has fired; the stages below may start the next one.
    std::unique_ptr<Clock::Timer> fired = std::move(m_watchdog);
    ++m_stuckCount;
    m_diagnostics.log(QStringLiteral("splash stuck count=") + QString::number(m_stuckCount));
    if (m_stuckCount == 1) {
        showSplash();
        reloadMain();
    } else if (m_stuckCount == 2) {
        showSplash();
        loadMain(googleSignInUrl(m_homeUrl));
    } else {
        m_splashMessage = kCouldNotLoad;
        notify();
    }
}

void StudioController::hideSplash()
{
    m_watchdog.reset();
    if (!m_splashVisible)
        return;
    m_splashVisible = false;
    markPhase("splash hidden");
    m_diagnostics.log(QStringLiteral("splash hide"));
    notify();
}

void StudioController::loadMain(const QString &url)
{
    if (!m_mainController) {
        m_pendingMainUrl = url;
        return;
    }
    m_mainCurrentUrl = url;
    markPhase("load requested");
    const WebCallResult result = m_mainController->loadUrl(QUrl(url));
    if (!result.ok)
        m_diagnostics.log(QStringLiteral("loadUrl failed: ") + result.error);
}

void StudioController::reloadMain()
{
    if (m_mainController && m_mainCurrentUrl && !m_mainCurrentUrl->isEmpty() &&
        !m_mainCurrentUrl->startsWith(QLatin1String("about:"))) {
        if (!m_mainController->reload().ok)
            loadMain(m_homeUrl);
        return;
    }
    loadMain(m_homeUrl);
}

void StudioController::goHome()
{
    hidePanel();
    showSplash();
    loadMain(m_homeUrl);
}

bool StudioController::mainOnGemini() const
{
    return isGeminiUrl(m_mainCurrentUrl);
}

void StudioController::onMainCreated(WebViewController *controller)
{
    m_mainController = controller;
    QPointer self(this);
    controller->addJavaScriptHandler(kTamsuHandler,
                                     [self](const nlohmann::json &arguments) -> nlohmann::json {
                                         return self ? self->onMainMessage(arguments) : nlohmann::json();
                                     });
    if (m_pendingMainUrl) {
        const QString url = *std::exchange(m_pendingMainUrl, std::nullopt);
        loadMain(url);
    }
}

void StudioController::onMainLoadStart(const std::optional<QString> &url)
{
    if (!url)
        return;
    markPhase("load started");
    m_diagnostics.log(QStringLiteral("main start ") + *url);
    m_messageParts.pageLeaving();
    // The address follows committed navigations only: this one may still be refused
    // (another application's scheme) or turn into a download, and the page stays.
    if (isGeminiUrl(url) && !m_splashVisible) {
        showSplash();
        m_uncommittedLoadSplash = m_splashGeneration;
    }
    notify();
}

void StudioController::onMainLoadStop(const std::optional<QString> &url)
{
    if (!url)
        return;
    m_diagnostics.log(QStringLiteral("main done ") + *url);
    m_messageParts.pageLoaded();
    m_uncommittedLoadSplash.reset();
    m_mainCurrentUrl = url;
    if (isWebAddress(*url) && !isGeminiUrl(url))
        hideSplash();
    notify();
}

void StudioController::onMainHistory(const std::optional<QString> &url)
{
    if (!url)
        return;
    m_uncommittedLoadSplash.reset();
    if (url == m_mainCurrentUrl)
        return;
    m_mainCurrentUrl = url;
    notify();
}

void StudioController::onMainDownload(const DownloadRequest &request)
{
    if (m_uncommittedLoadSplash == m_splashGeneration && m_splashVisible)
        hideSplash();
    m_uncommittedLoadSplash.reset();
    m_downloads->fromRequest(request);
}

void StudioController::onMainRendererGone()
{
    m_diagnostics.log(QStringLiteral("main renderer gone"));
    m_messageParts.clear();
    showSplash();
    reloadMain();
}

// ---- "Send to phone" ----

QCoro::Task<std::optional<QString>> StudioController::relayToken()
{
    if (!m_tokenGetter)
        co_return std::nullopt;
    co_return co_await m_tokenGetter();
}

void StudioController::setPreparingSendToPhone(bool value)
{
    if (value == m_preparingSendToPhone)
        return;
    m_preparingSendToPhone = value;
    notify();
}

QCoro::Task<std::vector<nlohmann::json>> StudioController::collectPageImages()
{
    if (m_pendingImages)
        co_return std::vector<nlohmann::json>{};
    QPointer self(this);
    auto collected = std::make_shared<std::vector<nlohmann::json>>();
    m_pendingImages = collected;
    m_collectingImages = true;
    notify();

    std::exception_ptr failure;
    try {
        try {
            auto posting = postToPage(QStringLiteral("tamsu-collect-images"));
            co_await posting;
        } catch (const std::exception &) {
            // The page may still answer; the wait below decides.
        }
        co_await sleepFor(m_clock, kCollectWindow);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        m_pendingImages.reset();
        m_collectingImages = false;
        notify();
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return std::move(*collected);
}

// ---- page messages ----

nlohmann::json StudioController::onMainMessage(const nlohmann::json &arguments)
{
    if (const auto text = firstText(arguments))
        return onMainText(*text);
    return nullptr;
}

nlohmann::json StudioController::onPanelMessage(const nlohmann::json &arguments)
{
    const auto text = firstText(arguments);
    if (text && text->startsWith(QLatin1String("tamsu-key:")))
        handleShortcut(text->mid(10), KeySource::panel);
    return nullptr;
}

nlohmann::json StudioController::onMainText(const QString &text, bool joined)
{
    if (text.startsWith(QLatin1String("tamsu-key:"))) {
        handleShortcut(text.mid(10), KeySource::main);
        return nullptr;
    }
    if (text.startsWith(QLatin1String("tamsu-dpr:")))
        return nullptr;
    if (!mainOnGemini())
        return nullptr;
    if (text == QLatin1String("tamsu-ready")) {
        onReady();
    } else if (text.startsWith(QLatin1String("tamsu-signin:"))) {
        onSignInRequest(text.mid(13));
    } else if (text == QLatin1String("tamsu-sidebar-click")) {
        if (m_panelOpen)
            hidePanel();
    } else if (text.startsWith(PageMessageJoiner::kPrefix)) {
        if (!joined)
            onMessagePart(QStringView(text).sliced(PageMessageJoiner::kPrefix.size()));
    } else if (text.startsWith(u'{')) {
        return onPageJson(text);
    }
    return nullptr;
}

nlohmann::json StudioController::onPageJson(const QString &text)
{
    PageJsonMessage message = readPageJson(text.toStdString(), false);
    if (message.type == PageJsonMessage::Type::upload) {
        // The page posts the bytes to the address it gets here; only the studio's own origin may.
        const std::optional<QUrl> address = m_downloads->announceUpload(
            message.name, message.mime, message.size, QByteArray(builtin::kGeminiOrigin).toLower());
        return address ? nlohmann::json{{"url", address->toString().toStdString()}} : nlohmann::json();
    }
    actOnPageJson(message);
    return nullptr;
}

void StudioController::onMessagePart(QStringView part)
{
    PageMessageJoiner::Taken taken = m_messageParts.take(part);
    if (taken.outcome == PageMessageJoiner::Outcome::joined)
        onJoinedMessage(std::move(taken.message));
}

// A message that came in slices is joined, read and decoded on a worker; only acting on it
// is left to the UI thread, and what remains of it is freed on a worker again.
QCoro::Task<void> StudioController::onJoinedMessage(QByteArrayList parts)
{
    QPointer self(this);
    auto reading = runOffThread(
        [parts = std::move(parts)]() mutable { return readJoinedPageMessage(std::move(parts)); });
    JoinedPageMessage message = co_await reading;
    if (self && !m_disposed) {
        if (message.text)
            onMainText(*message.text, true);
        else if (mainOnGemini())
            actOnPageJson(message.json);
    }
    releaseOffThread(std::move(message));
}

void StudioController::actOnPageJson(PageJsonMessage &message)
{
    switch (message.type) {
    case PageJsonMessage::Type::ignored:
    case PageJsonMessage::Type::upload: // answered at once, never joined from slices
        break;
    case PageJsonMessage::Type::images:
        if (m_pendingImages)
            m_pendingImages->insert(m_pendingImages->end(), std::make_move_iterator(message.items.begin()),
                                    std::make_move_iterator(message.items.end()));
        break;
    case PageJsonMessage::Type::source:
        m_diagnostics.writeText(QStringLiteral("app-source.html"), message.html);
        break;
    case PageJsonMessage::Type::download:
        if (message.decoded)
            m_downloads->fromDecodedDataUrl(std::move(*message.decoded), message.name);
        else
            m_downloads->fromDataUrl(std::move(message.dataUrl), message.name);
        break;
    }
}

void StudioController::onReady()
{
    markPhase("page ready");
    m_diagnostics.log(QStringLiteral("tamsu-ready"));
    m_stuckCount = 0;
    m_googleSignInStarted = false;
    readyCheck(m_splashGeneration);
}

QCoro::Task<void> StudioController::readyCheck(int generation)
{
    auto wait = sleepWhileAlive(this, m_clock, kReadyDelay);
    if (!co_await wait)
        co_return;
    if (generation == m_splashGeneration && mainOnGemini())
        hideSplash();
}

void StudioController::onSignInRequest(const QString &address)
{
    if (m_googleSignInStarted || StudioConfig::diagSkipSignIn())
        return;
    m_googleSignInStarted = true;
    const QString accountsPrefix =
        QStringLiteral("https://") + QString::fromUtf8(builtin::kGoogleAccountsHost) + u'/';
    const QString target = address.startsWith(accountsPrefix) ? address : googleSignInUrl(m_homeUrl);
    m_diagnostics.log(QStringLiteral("google sign-in → ") + target);
    loadMain(target);
}

QCoro::Task<void> StudioController::postToPage(QString text)
{
    if (!m_mainController)
        co_return;
    const std::string quoted =
        nlohmann::json(text.toStdString()).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    const QString script = QStringLiteral("window.dispatchEvent(new MessageEvent('tamsu-host', {data: ") +
                           QString::fromStdString(quoted) + QStringLiteral("}));");
    const ScriptResult result = co_await m_mainController->evaluateJavascript(script);
    if (!result.ok)
        throw std::runtime_error(result.error.toStdString());
}

// ---- new windows and sinks ----

bool StudioController::onMainCreateWindow(const CreateWindowRequest &action)
{
    const std::optional<QString> address = urlText(action.url);
    m_diagnostics.log(QStringLiteral("main new window ") + orNull(address));
    if (isAuthPopupUrl(address)) {
        showPopup(action);
        return true;
    }
    sinkWindow(action.windowId);
    if (!openPanel(*address) && isSafeExternalAddress(*address))
        UrlOpener::instance().openUrl(QUrl(*address));
    return true;
}

bool StudioController::onPanelCreateWindow(const CreateWindowRequest &action)
{
    const std::optional<QString> address = urlText(action.url);
    if (isAuthPopupUrl(address)) {
        showPopup(action);
        return true;
    }
    sinkWindow(action.windowId);
    if (m_panelController && (isViewableAddress(*address) || isSafeExternalAddress(*address)))
        m_panelController->loadUrl(QUrl(*address));
    return true;
}

void StudioController::sinkWindow(int windowId)
{
    m_sinkWindowIds.append(windowId);
    notify();
}

void StudioController::releaseSinkWindow(int windowId)
{
    if (m_sinkWindowIds.removeOne(windowId))
        notify();
}

void StudioController::showPopup(const CreateWindowRequest &action)
{
    if (m_popupHandler)
        m_popupHandler(PopupRequest{action});
}

// ---- shortcuts ----

void StudioController::handleShortcut(const QString &name, KeySource source)
{
    if (source != KeySource::native)
        m_panelFocused = source == KeySource::panel && m_panelOpen;
    // Only the key table's names do anything; the debounce remembers no other name a page
    // makes up, so it stays as small as the table.
    static const QStringList s_keyTable{QStringLiteral("esc"), QStringLiteral("f5"), QStringLiteral("home"),
                                        QStringLiteral("f11")};
    if (!s_keyTable.contains(name))
        return;
    const std::chrono::microseconds now = m_clock.now();
    const auto last = m_lastShortcutAt.constFind(name);
    if (last != m_lastShortcutAt.cend() && now - *last < kShortcutQuiet)
        return;
    m_lastShortcutAt.insert(name, now);
    const bool panelHadFocus = m_panelFocused;
    QMetaObject::invokeMethod(
        this, [this, name, panelHadFocus] { runShortcut(name, panelHadFocus); }, Qt::QueuedConnection);
}

void StudioController::runShortcut(const QString &name, bool panelHadFocus)
{
    if (!m_active && name != QLatin1String("f11"))
        return;
    if (name == QLatin1String("esc")) {
        if (m_panelOpen)
            hidePanel();
    } else if (name == QLatin1String("f5")) {
        if (m_panelOpen && panelHadFocus) {
            panelReload();
        } else {
            showSplash();
            reloadMain();
        }
    } else if (name == QLatin1String("home")) {
        goHome();
    } else if (name == QLatin1String("f11")) {
        toggleFullScreen();
    }
}

QCoro::Task<void> StudioController::toggleFullScreen()
{
    try {
        WindowControl &window = WindowControl::instance();
        const bool fullScreen = co_await window.isFullScreen();
        co_await window.setFullScreen(!fullScreen);
    } catch (...) {
        // The window keeps its state.
    }
}

void StudioController::installNativeMenu()
{
    engine::BinaryMessenger *messenger = engine::appMessenger();
    if (!messenger)
        return;
    engine::MethodChannel channel(kNativeChannel, messenger);
    QPointer self(this);
    channel.setMethodCallHandler([self](const engine::MethodCall &call, engine::MethodChannel::Reply reply) {
        if (self) {
            if (call.method == QLatin1String("menuReload"))
                self->handleShortcut(QStringLiteral("f5"), KeySource::native);
            else if (call.method == QLatin1String("menuHome"))
                self->handleShortcut(QStringLiteral("home"), KeySource::native);
        }
        reply(engine::MethodResponse::success());
    });
    channel.invokeMethodAndForget(QStringLiteral("installStudioMenu"));
}

// ---- side panel ----

bool StudioController::openPanel(const QString &url)
{
    if (!isWebAddress(url))
        return false;
    if (!m_panelCreated) {
        m_panelInitialUrl = url;
        m_panelCreated = true;
    } else if (!m_panelController) {
        m_panelPendingUrl = url;
    } else {
        if (siteOf(m_panelController->url().toString()) != siteOf(url))
            m_panelController->loadUrl(QUrl(url));
        setPanelAwake(true);
    }
    m_panelOpen = true;
    m_diagnostics.log(QStringLiteral("panel open ") + url);
    notify();
    return true;
}

void StudioController::hidePanel()
{
    if (!m_panelOpen)
        return;
    m_panelOpen = false;
    m_panelFocused = false;
    setPanelAwake(false);
    m_diagnostics.log(QStringLiteral("panel hide"));
    notify();
}

bool StudioController::panelBack()
{
    if (!m_panelController)
        return false;
    m_panelController->goBack();
    return true;
}

bool StudioController::panelForward()
{
    if (!m_panelController)
        return false;
    m_panelController->goForward();
    return true;
}

bool StudioController::panelReload()
{
    if (!m_panelController)
        return false;
    m_panelController->reload();
    return true;
}

void StudioController::setPanelFocused(bool value)
{
    m_panelFocused = value && m_panelOpen;
}

namespace {

// Runs on its own; a panel that goes away meanwhile is not touched again.
QCoro::Task<void> applyPanelAwake(QPointer<StudioController> controller, bool awake)
{
    if (!controller || !controller->panelController())
        co_return;
    co_await controller->panelController()->setAllMediaPlaybackSuspended(!awake);
    if (awake || !controller || !controller->panelController())
        co_return;
    co_await controller->panelController()->pauseAllMediaPlayback();
}

} // namespace

void StudioController::setPanelAwake(bool awake)
{
    if (m_panelController)
        applyPanelAwake(QPointer(this), awake);
}

void StudioController::onPanelCreated(WebViewController *controller)
{
    m_panelController = controller;
    const std::optional<QString> pending = std::exchange(m_panelPendingUrl, std::nullopt);
    if (pending && pending != m_panelInitialUrl)
        controller->loadUrl(QUrl(*pending));
    QPointer self(this);
    controller->addJavaScriptHandler(kTamsuHandler,
                                     [self](const nlohmann::json &arguments) -> nlohmann::json {
                                         return self ? self->onPanelMessage(arguments) : nlohmann::json();
                                     });
}

void StudioController::onPanelState(const std::optional<QString> &title)
{
    if (title)
        m_panelTitle = title;
    if (m_panelController)
        m_panelCanGoBack = m_panelController->canGoBack();
    notify();
}

void StudioController::onPanelRendererGone()
{
    m_diagnostics.log(QStringLiteral("panel renderer gone"));
    if (m_panelController)
        m_panelController->reload();
}

} // namespace tamsu
