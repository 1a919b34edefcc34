/*
 * Wires the studio's parts together: main view, side panel, windows, page-message router,
 * shortcuts, downloads and diagnostics. The main view, panel and windows get a callback that emits
 * `changed` until dispose. Startup resolves the data folder, loads the scripts, sets and loads the
 * home address, installs the menu and schedules the snapshot. Every web view created gets a
 * JavaScript handler that reaches the router through a QPointer guard. While images are being
 * collected, "images" page messages append to a shared vector that the collecting coroutine
 * returns.
 */
#include "studio/app/studio_controller.h"

#include "platform/debug_log.h"
#include "platform/folders.h"
#include "platform/phase_marks.h"
#include "studio/config.h"
#include "studio/web/download_saver.h"

#include <QDir>
#include <QPointer>

#include <execinfo.h>

#include <exception>
#include <stdexcept>

namespace tamsu {

namespace {

QString currentStackTrace()
{
    void *frames[64];
    // At most 64 frames are captured, so deeper stacks are cut off.
    const int count = backtrace(frames, 64);
    char **symbols = backtrace_symbols(frames, count);
    if (!symbols)
        return {};
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << QString::fromLocal8Bit(symbols[i]);
    // backtrace_symbols returns one allocated block, which is freed once after the lines have been
    // copied.
    free(symbols);
    return lines.join(u'\n');
}

// An already finished task, used when the controller is gone but a task must still be returned.
QCoro::Task<void> nothingToDo()
{
    co_return;
}

} // namespace

// m_messages takes m_downloads, and m_windows and m_shortcuts take m_panel, so those must already
// be constructed when these initialisers run.
StudioController::StudioController(QString embeddedUrl, TokenGetter relayToken, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_embeddedUrl(std::move(embeddedUrl))
    , m_tokenGetter(std::move(relayToken))
    , m_clock(clock)
    , m_downloads(new DownloadSaver(this))
    , m_main(clock, m_diagnostics, [this] { notify(); })
    , m_panel(m_diagnostics, [this] { notify(); })
    , m_windows(m_panel, m_diagnostics, [this] { notify(); })
    , m_messages(m_downloads, m_diagnostics, pageMessageHandlers())
    , m_shortcuts(clock, m_panel, shortcutActions())
{
}

StudioController::~StudioController() = default;

void StudioController::notify()
{
    // After dispose, notifications from parts still running emit nothing.
    if (!m_disposed)
        Q_EMIT changed();
}

StudioPageMessages::Handlers StudioController::pageMessageHandlers()
{
    return {
        .shortcut = [this](const QString &name, KeySource source) { handleShortcut(name, source); },
        .onGemini = [this] { return m_main.onGemini(); },
        .ready = [this] { m_main.onPageReady(); },
        .signIn = [this](const QString &address) { m_main.onSignInRequest(address); },
        .sidebarClick = [this] { m_panel.hide(); },
        .images =
            [this](std::vector<nlohmann::json> &items) {
                // Images arrive only while a collection is open. Outside that window they are
                // discarded.
                if (m_pendingImages)
                    m_pendingImages->insert(m_pendingImages->end(), std::make_move_iterator(items.begin()),
                                            std::make_move_iterator(items.end()));
            },
    };
}

StudioShortcuts::Actions StudioController::shortcutActions()
{
    return {
        .active = [this] { return m_active; },
        .reloadMain =
            [this] {
                m_main.showSplash();
                m_main.reload();
            },
        .goHome = [this] { goHome(); },
    };
}

// ---- lifecycle ----

QCoro::Task<void> StudioController::start()
{
    co_await startEmbedded();
}

QCoro::Task<void> StudioController::startEmbedded()
{
    // After each co_await the controller may have been destroyed, so `self` is checked before any
    // member is touched.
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
        // m_ready is set before the first load, so openEmbeddedUrl is honoured from this point on.
        m_ready = true;
        markPhase("studio ready");
        m_main.setHomeUrl(m_embeddedUrl);
        notify();
        m_main.load(m_main.homeUrl());
        m_shortcuts.installNativeMenu();
        m_diagnostics.scheduleSnapshot(
            [self]() -> WebViewController * { return self ? self->m_main.controller() : nullptr; },
            [self]() -> QCoro::Task<void> {
                // The getters ask at snapshot time and give null or an empty task once the
                // controller is gone.
                return self ? self->m_main.postToPage(QStringLiteral("tamsu-dump-source")) : nothingToDo();
            });
        co_return;
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    } catch (...) {
        error = QStringLiteral("unknown error");
    }
    // Any startup failure, including the throws in resolveDataDir, ends up here and is shown as a
    // start failure.
    if (!self)
        co_return;
    debugPrint(QStringLiteral("[TAMSU] studio surface failed: ") + error + u'\n' + currentStackTrace());
    m_main.showStartFailure(QStringLiteral("TAMSU Studio couldn't start:\n") + error);
}

QCoro::Task<QString> StudioController::resolveDataDir()
{
    QString path;
    // TAMSU_DATA_DIR overrides the default, which is the application support folder plus
    // "/TamsuStudio". Having no support folder, or a failed mkpath, throws.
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
    // Calls before startup finishes, and calls with the current home address, are ignored.
    if (url == m_main.homeUrl() || !m_ready)
        return;
    m_main.setHomeUrl(url);
    goHome();
}

void StudioController::dispose()
{
    // The flag is set first, so parts disposed below cannot emit `changed`.
    m_disposed = true;
    m_main.dispose();
    disconnect(this, &StudioController::changed, nullptr, nullptr);
    // The web views end with the studio; what still runs must not reach them.
    m_panel.dispose();
    m_messages.dispose();
}

// ---- main view ----

void StudioController::goHome()
{
    m_panel.hide();
    m_main.showSplash();
    m_main.load(m_main.homeUrl());
}

void StudioController::onMainCreated(WebViewController *controller)
{
    QPointer self(this);
    controller->addJavaScriptHandler(
        StudioPageMessages::kHandlerName, [self](const nlohmann::json &arguments) -> nlohmann::json {
            // Once the controller is gone, the handler answers with a null JSON value.
            return self ? self->m_messages.fromMain(arguments) : nlohmann::json();
        });
    m_main.attach(controller);
}

void StudioController::onMainLoadStart(const std::optional<QString> &url)
{
    if (url)
        m_messages.pageLeaving();
    m_main.onLoadStart(url);
}

void StudioController::onMainLoadStop(const std::optional<QString> &url)
{
    if (url)
        m_messages.pageLoaded();
    m_main.onLoadStop(url);
}

void StudioController::onMainDownload(WebDownload *download)
{
    m_main.onNavigationDownloads();
    m_downloads->fromDownload(download);
}

void StudioController::onMainRendererGone()
{
    // A renderer that is gone can never send the rest of an unfinished sliced message, so those
    // messages are dropped.
    m_messages.dropUnfinished();
    m_main.onRendererGone();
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
    // `changed` is emitted only when the value actually changes.
    if (value == m_preparingSendToPhone)
        return;
    m_preparingSendToPhone = value;
    notify();
}

QCoro::Task<std::vector<nlohmann::json>> StudioController::collectPageImages()
{
    // Only one collection runs at a time. A second call returns an empty list at once.
    if (m_pendingImages)
        co_return std::vector<nlohmann::json>{};
    QPointer self(this);
    // The vector is shared, so the coroutine still holds and returns what was collected even when
    // the controller is destroyed during the wait.
    auto collected = std::make_shared<std::vector<nlohmann::json>>();
    m_pendingImages = collected;
    m_collectingImages = true;
    notify();

    std::exception_ptr failure;
    try {
        // Only std::exception from posting is swallowed. Anything else, and any failure of the
        // wait, is kept and rethrown after the cleanup.
        try {
            auto posting = m_main.postToPage(QStringLiteral("tamsu-collect-images"));
            co_await posting;
        } catch (const std::exception &) {
            // The page may still answer; the wait below decides.
        }
        co_await sleepFor(m_clock, kCollectWindow);
    } catch (...) {
        failure = std::current_exception();
    }
    // Collection state is reset only while the controller still exists.
    if (self) {
        m_pendingImages.reset();
        m_collectingImages = false;
        notify();
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return std::move(*collected);
}

// ---- shortcuts and side panel ----

void StudioController::handleShortcut(const QString &name, KeySource source)
{
    // Native shortcuts leave the panel's focus as it is. Any other source sets it, true only when
    // the key came from the panel.
    if (source != KeySource::native)
        m_panel.setFocused(source == KeySource::panel);
    m_shortcuts.handle(name);
}

void StudioController::onPanelCreated(WebViewController *controller)
{
    m_panel.attach(controller);
    QPointer self(this);
    controller->addJavaScriptHandler(
        StudioPageMessages::kHandlerName, [self](const nlohmann::json &arguments) -> nlohmann::json {
            return self ? self->m_messages.fromPanel(arguments) : nlohmann::json();
        });
}

} // namespace tamsu
