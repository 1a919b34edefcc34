#pragma once

#include "platform/web/web_view_controller.h"
#include "studio/app/diagnostics.h"
#include "studio/app/page_message_joiner.h"
#include "studio/web/studio_scripts.h"
#include "utils/clock.h"

#include <QByteArrayList>
#include <QCoro/QCoroTask>
#include <QHash>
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
struct PageJsonMessage;

// Where a shortcut came from.
enum class KeySource { main, panel, native };

// One new window that is to be shown as a sign-in popup, on its way from the controller
// to the shell's popup handler.
struct PopupRequest {
    CreateWindowRequest action;
};

// True when the address, lower-cased, begins with the Gemini origin and "/".
bool isGeminiUrl(const std::optional<QString> &address);
// The Google accounts sign-in address that continues to `address`.
QString googleSignInUrl(const QString &address);
// True for no or an empty address, "about:blank…", and Google's or YouTube's accounts host.
bool isAuthPopupUrl(const std::optional<QString> &address);
// The lower-cased host without "www.", cut to its last two labels.
QString siteOf(const std::optional<QString> &address);

// The whole state of one running studio: the main web view and its splash with the
// watchdog, the side panel, the hidden sink windows, page messages, shortcuts and the
// busy flags of "Send to phone". The shell rebuilds its layers on every changed().
//
// It drives web views only through WebViewController. The web views end with the studio:
// dispose() lets go of their controllers, so timers and tasks still pending afterwards
// run to their end without touching a web view or notifying anyone.
class StudioController : public QObject {
    Q_OBJECT
public:
    using TokenGetter = std::function<QCoro::Task<std::optional<QString>>()>;
    using PopupHandler = std::function<void(const PopupRequest &request)>;

    static constexpr std::chrono::milliseconds kWatchdogDelay{40000};
    static constexpr std::chrono::milliseconds kReadyDelay{500};
    static constexpr std::chrono::microseconds kShortcutQuiet{250000};
    static constexpr std::chrono::milliseconds kCollectWindow{1800};

    static inline const QString kCouldNotLoad = QStringLiteral(
        "TAMSU Studio couldn't load.\nCheck your internet connection, then press F5 to try again.");

    StudioController(QString embeddedUrl, TokenGetter relayToken, Clock &clock = Clock::system(),
                     QObject *parent = nullptr);
    ~StudioController() override;

    // Lifecycle.
    QCoro::Task<void> start();
    void openEmbeddedUrl(const QString &url);
    void dispose();

    // Splash and main view.
    void showSplash();
    void hideSplash();
    void reloadMain();
    void goHome();
    bool mainOnGemini() const;
    void onMainCreated(WebViewController *controller);
    void onMainLoadStart(const std::optional<QString> &url);
    void onMainLoadStop(const std::optional<QString> &url);
    void onMainHistory(const std::optional<QString> &url);
    // A download from the main view; a navigation that turned into it loads no page.
    void onMainDownload(const DownloadRequest &request);
    void onMainRendererGone();

    // "Send to phone".
    QCoro::Task<std::optional<QString>> relayToken();
    void setPreparingSendToPhone(bool value);
    // The page's images, in arrival order; empty at once while another collection runs.
    QCoro::Task<std::vector<nlohmann::json>> collectPageImages();

    // New windows and sinks. Both answer true: the request is handled here.
    bool onMainCreateWindow(const CreateWindowRequest &action);
    bool onPanelCreateWindow(const CreateWindowRequest &action);
    void sinkWindow(int windowId);
    void releaseSinkWindow(int windowId);

    // Shortcuts.
    void handleShortcut(const QString &name, KeySource source);
    // How many shortcut names the debounce remembers (at most the key table's).
    int debouncedShortcutNames() const { return int(m_lastShortcutAt.size()); }
    QCoro::Task<void> toggleFullScreen();

    // Side panel.
    bool openPanel(const QString &url);
    void hidePanel();
    // Each answers whether the panel had a controller to drive.
    bool panelBack();
    bool panelForward();
    bool panelReload();
    void setPanelFocused(bool value);
    void onPanelCreated(WebViewController *controller);
    void onPanelState(const std::optional<QString> &title = std::nullopt);
    void onPanelRendererGone();

    // Fields.
    const QString &embeddedUrl() const { return m_embeddedUrl; }
    bool active() const { return m_active; }
    void setActive(bool active) { m_active = active; }
    const PopupHandler &popupHandler() const { return m_popupHandler; }
    void setPopupHandler(PopupHandler handler) { m_popupHandler = std::move(handler); }
    StudioDiagnostics &diagnostics() { return m_diagnostics; }
    DownloadSaver *downloads() const { return m_downloads; }
    const std::optional<StudioScripts> &scripts() const { return m_scripts; }
    bool ready() const { return m_ready; }
    const std::optional<QString> &dataDir() const { return m_dataDir; }
    const QString &homeUrl() const { return m_homeUrl; }
    WebViewController *mainController() const { return m_mainController; }
    const std::optional<QString> &pendingMainUrl() const { return m_pendingMainUrl; }
    const std::optional<QString> &mainCurrentUrl() const { return m_mainCurrentUrl; }
    bool splashVisible() const { return m_splashVisible; }
    const std::optional<QString> &splashMessage() const { return m_splashMessage; }
    int splashGeneration() const { return m_splashGeneration; }
    bool watchdogRunning() const { return m_watchdog != nullptr; }
    int stuckCount() const { return m_stuckCount; }
    bool googleSignInStarted() const { return m_googleSignInStarted; }
    bool panelCreated() const { return m_panelCreated; }
    bool panelOpen() const { return m_panelOpen; }
    bool panelFocused() const { return m_panelFocused; }
    const std::optional<QString> &panelInitialUrl() const { return m_panelInitialUrl; }
    const std::optional<QString> &panelPendingUrl() const { return m_panelPendingUrl; }
    WebViewController *panelController() const { return m_panelController; }
    const std::optional<QString> &panelTitle() const { return m_panelTitle; }
    bool panelCanGoBack() const { return m_panelCanGoBack; }
    const QList<int> &sinkWindowIds() const { return m_sinkWindowIds; }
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
    void loadMain(const QString &url);
    void onWatchdog(int generation);
    void notify();

    nlohmann::json onMainMessage(const nlohmann::json &arguments);
    nlohmann::json onPanelMessage(const nlohmann::json &arguments);
    // `joined`: the text is a message that came in slices, which holds no further slices.
    // The answer the page gets (null for most messages).
    nlohmann::json onMainText(const QString &text, bool joined = false);
    nlohmann::json onPageJson(const QString &text);
    void onMessagePart(QStringView part);
    QCoro::Task<void> onJoinedMessage(QByteArrayList parts);
    void actOnPageJson(PageJsonMessage &message);
    void onReady();
    void onSignInRequest(const QString &address);
    QCoro::Task<void> readyCheck(int generation);
    QCoro::Task<void> postToPage(QString text);

    void showPopup(const CreateWindowRequest &action);

    void runShortcut(const QString &name, bool panelHadFocus);
    void installNativeMenu();

    void setPanelAwake(bool awake);

    QString m_embeddedUrl;
    TokenGetter m_tokenGetter;
    Clock &m_clock;
    bool m_active = true;
    PopupHandler m_popupHandler;
    StudioDiagnostics m_diagnostics;
    DownloadSaver *m_downloads = nullptr;
    std::optional<StudioScripts> m_scripts;
    bool m_ready = false;
    std::optional<QString> m_dataDir;
    QString m_homeUrl;
    WebViewController *m_mainController = nullptr;
    std::optional<QString> m_pendingMainUrl;
    std::optional<QString> m_mainCurrentUrl;
    bool m_splashVisible = true;
    std::optional<QString> m_splashMessage;
    int m_splashGeneration = 0;
    // The splash generation that the page's own load start showed, until that navigation
    // commits: a navigation that turns into a download commits nothing.
    std::optional<int> m_uncommittedLoadSplash;
    std::unique_ptr<Clock::Timer> m_watchdog;
    int m_stuckCount = 0;
    bool m_googleSignInStarted = false;
    bool m_panelCreated = false;
    bool m_panelOpen = false;
    bool m_panelFocused = false;
    std::optional<QString> m_panelInitialUrl;
    std::optional<QString> m_panelPendingUrl;
    WebViewController *m_panelController = nullptr;
    std::optional<QString> m_panelTitle;
    bool m_panelCanGoBack = false;
    QList<int> m_sinkWindowIds;
    // Messages that the page sends in slices, until their last slice.
    PageMessageJoiner m_messageParts;
    // The running collection's list; shared with the collecting task, which yields it.
    std::shared_ptr<std::vector<nlohmann::json>> m_pendingImages;
    bool m_collectingImages = false;
    bool m_preparingSendToPhone = false;
    const double m_uiScale = 1.0;
    QHash<QString, std::chrono::microseconds> m_lastShortcutAt;
    bool m_disposed = false;
};

} // namespace tamsu
