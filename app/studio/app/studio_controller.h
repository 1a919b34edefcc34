#pragma once

#include "platform/web/web_view_controller.h"
#include "studio/app/diagnostics.h"
#include "studio/app/studio_addresses.h"
#include "studio/app/studio_main_view.h"
#include "studio/app/studio_new_windows.h"
#include "studio/app/studio_page_messages.h"
#include "studio/app/studio_shortcuts.h"
#include "studio/app/studio_side_panel.h"
#include "studio/web/studio_scripts.h"
#include "utils/clock.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tamsu {

class DownloadSaver;
class WebDownload;

// The whole state of one running studio, composed of its parts: the main web view and its
// splash with the watchdog, the side panel, the windows the pages open, the pages' messages
// and the shortcuts; here, the start and the busy flags of "Send to phone". The shell rebuilds
// its layers on every changed().
//
// It drives web views only through WebViewController. The web views end with the studio:
// dispose() lets go of their controllers, so timers and tasks still pending afterwards
// run to their end without touching a web view or notifying anyone.
class StudioController : public QObject {
    Q_OBJECT
public:
    using TokenGetter = std::function<QCoro::Task<std::optional<QString>>()>;
    using PopupHandler = StudioNewWindows::PopupHandler;

    static constexpr std::chrono::milliseconds kWatchdogDelay = StudioMainView::kWatchdogDelay;
    static constexpr std::chrono::milliseconds kReadyDelay = StudioMainView::kReadyDelay;
    static constexpr std::chrono::microseconds kShortcutQuiet = StudioShortcuts::kQuiet;
    static constexpr std::chrono::milliseconds kCollectWindow{1800};

    static inline const QString kCouldNotLoad = StudioMainView::kCouldNotLoad;

    StudioController(QString embeddedUrl, TokenGetter relayToken, Clock &clock = Clock::system(),
                     QObject *parent = nullptr);
    ~StudioController() override;

    // Lifecycle.
    QCoro::Task<void> start();
    void openEmbeddedUrl(const QString &url);
    void dispose();

    // Splash and main view.
    void showSplash() { m_main.showSplash(); }
    void hideSplash() { m_main.hideSplash(); }
    void reloadMain() { m_main.reload(); }
    void goHome();
    bool mainOnGemini() const { return m_main.onGemini(); }
    void onMainCreated(WebViewController *controller);
    void onMainLoadStart(const std::optional<QString> &url);
    void onMainLoadStop(const std::optional<QString> &url);
    void onMainHistory(const std::optional<QString> &url) { m_main.onHistory(url); }
    // A download from the main view; a navigation that turned into it loads no page.
    void onMainDownload(WebDownload *download);
    void onMainRendererGone();

    // "Send to phone".
    QCoro::Task<std::optional<QString>> relayToken();
    void setPreparingSendToPhone(bool value);
    // The page's images, in arrival order; empty at once while another collection runs.
    QCoro::Task<std::vector<nlohmann::json>> collectPageImages();

    // New windows and sinks. Both answer true: the request is handled here.
    bool onMainCreateWindow(const CreateWindowRequest &action) { return m_windows.fromMain(action); }
    bool onPanelCreateWindow(const CreateWindowRequest &action) { return m_windows.fromPanel(action); }
    void sinkWindow(int windowId) { m_windows.sink(windowId); }
    void releaseSinkWindow(int windowId) { m_windows.release(windowId); }

    // Shortcuts.
    void handleShortcut(const QString &name, KeySource source);
    // How many shortcut names the debounce remembers (at most the key table's).
    int debouncedShortcutNames() const { return m_shortcuts.debouncedNames(); }
    QCoro::Task<void> toggleFullScreen() { return StudioShortcuts::toggleFullScreen(); }

    // Side panel.
    bool openPanel(const QString &url) { return m_panel.open(url); }
    void hidePanel() { m_panel.hide(); }
    // Each answers whether the panel had a controller to drive.
    bool panelBack() { return m_panel.back(); }
    bool panelForward() { return m_panel.forward(); }
    bool panelReload() { return m_panel.reload(); }
    void setPanelFocused(bool value) { m_panel.setFocused(value); }
    void onPanelCreated(WebViewController *controller);
    void onPanelState(const std::optional<QString> &title = std::nullopt) { m_panel.onState(title); }
    void onPanelRendererGone() { m_panel.onRendererGone(); }

    // Fields.
    const QString &embeddedUrl() const { return m_embeddedUrl; }
    bool active() const { return m_active; }
    void setActive(bool active) { m_active = active; }
    const PopupHandler &popupHandler() const { return m_windows.popupHandler(); }
    void setPopupHandler(PopupHandler handler) { m_windows.setPopupHandler(std::move(handler)); }
    StudioDiagnostics &diagnostics() { return m_diagnostics; }
    DownloadSaver *downloads() const { return m_downloads; }
    const std::optional<StudioScripts> &scripts() const { return m_scripts; }
    bool ready() const { return m_ready; }
    const std::optional<QString> &dataDir() const { return m_dataDir; }
    const QString &homeUrl() const { return m_main.homeUrl(); }
    WebViewController *mainController() const { return m_main.controller(); }
    const std::optional<QString> &pendingMainUrl() const { return m_main.pendingUrl(); }
    const std::optional<QString> &mainCurrentUrl() const { return m_main.currentUrl(); }
    bool splashVisible() const { return m_main.splashVisible(); }
    const std::optional<QString> &splashMessage() const { return m_main.splashMessage(); }
    int splashGeneration() const { return m_main.splashGeneration(); }
    bool watchdogRunning() const { return m_main.watchdogRunning(); }
    int stuckCount() const { return m_main.stuckCount(); }
    bool googleSignInStarted() const { return m_main.googleSignInStarted(); }
    bool panelCreated() const { return m_panel.created(); }
    bool panelOpen() const { return m_panel.isOpen(); }
    bool panelFocused() const { return m_panel.focused(); }
    const std::optional<QString> &panelInitialUrl() const { return m_panel.initialUrl(); }
    const std::optional<QString> &panelPendingUrl() const { return m_panel.pendingUrl(); }
    WebViewController *panelController() const { return m_panel.controller(); }
    const std::optional<QString> &panelTitle() const { return m_panel.title(); }
    bool panelCanGoBack() const { return m_panel.canGoBack(); }
    const QList<int> &sinkWindowIds() const { return m_windows.sinkIds(); }
    bool collectingImages() const { return m_collectingImages; }
    bool preparingSendToPhone() const { return m_preparingSendToPhone; }
    double uiScale() const { return m_uiScale; }
    // The time source of the studio's timers (the web views' own delays use it too).
    Clock &clock() const { return m_clock; }
    bool disposed() const { return m_disposed; }

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> startEmbedded();
    QCoro::Task<QString> resolveDataDir();
    void notify();
    StudioPageMessages::Handlers pageMessageHandlers();
    StudioShortcuts::Actions shortcutActions();

    QString m_embeddedUrl;
    TokenGetter m_tokenGetter;
    Clock &m_clock;
    bool m_active = true;
    StudioDiagnostics m_diagnostics;
    DownloadSaver *m_downloads = nullptr;
    std::optional<StudioScripts> m_scripts;
    bool m_ready = false;
    std::optional<QString> m_dataDir;
    StudioMainView m_main;
    StudioSidePanel m_panel;
    StudioNewWindows m_windows;
    StudioPageMessages m_messages;
    StudioShortcuts m_shortcuts;
    // The running collection's list; shared with the collecting task, which yields it.
    std::shared_ptr<std::vector<nlohmann::json>> m_pendingImages;
    bool m_collectingImages = false;
    bool m_preparingSendToPhone = false;
    const double m_uiScale = 1.0;
    bool m_disposed = false;
};

} // namespace tamsu
