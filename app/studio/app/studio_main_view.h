#pragma once

#include "platform/web/web_view_controller.h"
#include "utils/clock.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tamsu {

class StudioDiagnostics;

// The studio's main web view and the splash over it. The splash shows while a page of the
// studio loads; a watchdog that finds it still up reloads the page, then tries the Google
// sign-in, then gives up with a message. The page's ready message hides it shortly after.
class StudioMainView : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kWatchdogDelay{40000};
    static constexpr std::chrono::milliseconds kReadyDelay{500};

    static inline const QString kCouldNotLoad = QStringLiteral(
        "TAMSU Studio couldn't load.\nCheck your internet connection, then press F5 to try again.");

    // `changed` is called after every change that shows.
    StudioMainView(Clock &clock, StudioDiagnostics &diagnostics, std::function<void()> changed,
                   QObject *parent = nullptr);
    ~StudioMainView() override;

    // The page the studio goes home to.
    void setHomeUrl(const QString &url) { m_homeUrl = url; }
    const QString &homeUrl() const { return m_homeUrl; }

    void showSplash();
    void hideSplash();
    // The studio could not start: the splash stays with `message` and no watchdog.
    void showStartFailure(const QString &message);
    // Loads an address, or keeps it for the web view that is yet to come.
    void load(const QString &url);
    // Reloads the current page, or loads home when there is none to reload.
    void reload();
    bool onGemini() const;

    // The web view has come: a kept address loads.
    void attach(WebViewController *controller);
    void onLoadStart(const std::optional<QString> &url);
    void onLoadStop(const std::optional<QString> &url);
    void onHistory(const std::optional<QString> &url);
    // A navigation turned into a download: a splash that its start showed goes again.
    void onNavigationDownloads();
    void onRendererGone();

    // The page's ready message; the splash goes after kReadyDelay unless it was shown again.
    void onPageReady();
    // The page asks for the Google sign-in (once per ready page).
    void onSignInRequest(const QString &address);
    // Sends a text to the page as a "tamsu-host" message event; throws when the script fails.
    QCoro::Task<void> postToPage(QString text);

    // Lets go of the web view; the watchdog stops and starts no more.
    void dispose();

    WebViewController *controller() const { return m_controller; }
    const std::optional<QString> &pendingUrl() const { return m_pendingUrl; }
    const std::optional<QString> &currentUrl() const { return m_currentUrl; }
    bool splashVisible() const { return m_splashVisible; }
    const std::optional<QString> &splashMessage() const { return m_splashMessage; }
    int splashGeneration() const { return m_splashGeneration; }
    bool watchdogRunning() const { return m_watchdog != nullptr; }
    int stuckCount() const { return m_stuckCount; }
    bool googleSignInStarted() const { return m_googleSignInStarted; }

private:
    void onWatchdog(int generation);
    QCoro::Task<void> readyCheck(int generation);

    Clock &m_clock;
    StudioDiagnostics &m_diagnostics;
    std::function<void()> m_changed;
    QString m_homeUrl;
    WebViewController *m_controller = nullptr;
    std::optional<QString> m_pendingUrl;
    std::optional<QString> m_currentUrl;
    bool m_splashVisible = true;
    std::optional<QString> m_splashMessage;
    int m_splashGeneration = 0;
    // The splash generation that the page's own load start showed, until that navigation
    // commits: a navigation that turns into a download commits nothing.
    std::optional<int> m_uncommittedLoadSplash;
    std::unique_ptr<Clock::Timer> m_watchdog;
    int m_stuckCount = 0;
    bool m_googleSignInStarted = false;
    bool m_disposed = false;
};

} // namespace tamsu
