#pragma once

#include "models/json_value.h"
#include "platform/web/web_view_events.h"
#include "platform/web/web_view_settings.h"
#include "screens/in_app_browser/in_app_share_bridge.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>
#include <nlohmann/json.hpp>

#include <chrono>
#include <vector>

namespace tamsu {

class Clock;
class InAppDownloadQueue;
class NetworkRecovery;

// The state of the in-app browser screen: what its layers show, the answers to its web
// view's events, its page scripts and style rules, and its share bridge. The screen widget
// shows it and carries out what only a widget can (closing, the new-window dialog, snack
// bars). Everything runs on the UI thread.
class InAppWebViewState : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxRetries = 5;
    static constexpr std::chrono::milliseconds kProgressInterval{100};
    static constexpr std::chrono::milliseconds kSignInDelay{800};

    struct Options {
        // The address that the web view opens first.
        QUrl url;
        // The screen has an onClose callback: only then does a completed sign-in close it.
        bool hasOnClose = false;
        // The download queue shows its completion snack bar.
        bool showDownloadSnack = false;
    };

    InAppWebViewState(Options options, InAppShareBridge::ShareSheetFunction shareSheet, Clock &clock,
                      QObject *parent = nullptr);

    // Set-up: listens to the application's lifecycle and starts the style-rule fetch.
    void start();

    // The web view's events; onCreateWindow is left to the screen.
    WebViewCallbacks callbacks();
    // The settings of the screen's web view.
    static WebViewSettings webViewSettings();
    // The scripts that run at the start of every document.
    static UserScripts userScripts();

    const Options &options() const { return m_options; }
    WebViewController *controller() const { return m_controller; }
    bool webViewCreated() const { return m_webViewCreated; }
    bool isLoading() const { return m_isLoading; }
    double progress() const { return m_progress; }
    bool hasError() const { return m_hasError; }
    bool isConnecting() const { return m_isConnecting; }
    int retryCount() const { return m_retryCount; }
    bool signInHandled() const { return m_signInHandled; }
    const QStringList &hideSelectors() const { return m_hideSelectors; }
    const std::vector<Json> &styleRules() const { return m_styleRules; }
    bool styleRulesFetched() const { return m_styleRulesFetched; }
    InAppShareBridge *share() const { return m_share; }
    InAppDownloadQueue *downloads() const { return m_downloads; }
    NetworkRecovery *recovery() const { return m_recovery; }
    bool isDownloading() const { return m_isDownloading; }
    const std::optional<QString> &downloadLabel() const { return m_downloadLabel; }

    // Whether an address, as text, marks a completed Google sign-in.
    static bool isSignInSuccessUrl(const QString &address);
    // The answer to a page's permission request: camera and microphone are refused, the
    // rest is put to the user.
    static PermissionAnswer permissionAnswer(const PermissionRequest &request);

    // Back was asked for: one page back, or out of the screen from its first page.
    void handleBack();
    // The error view's "Retry".
    void retry();
    // Takes a progress value from 0.0 to 1.0, at most one every 100 ms (1.0 always).
    void updateProgress(double value);
    void onApplicationStateChanged(Qt::ApplicationState state);

    // Event handlers, public for tests that drive the state without a web view.
    void onCreated(WebViewController *controller);
    void onLoadStart(const QUrl &url);
    QCoro::Task<void> onLoadStop(QUrl url);
    void handleLoadError(const LoadError &error);
    void onHttpError(const HttpError &error);
    NavigationDecision decideNavigation(const NavigationRequest &request);
    void handleDownloadRequest(const DownloadRequest &request);
    // Every download message of the page ("downloadHandler", "downloadMultipleHandler" and
    // NativeDownloadChannel) with its arguments. Answers nothing to the page.
    nlohmann::json handleDownloadMessage(const QString &handler, const nlohmann::json &arguments);

    QCoro::Task<void> fetchStyleRules();

Q_SIGNALS:
    // Something that the screen shows changed.
    void changed();
    // Leave the screen: through onClose when it has one, else by popping its route.
    void backToHomeRequested();
    void snackRequested(const tamsu::InAppSnack &snack);

private:
    void notify();
    QCoro::Task<void> runMainScript();
    void showRecovery();

    Options m_options;
    Clock &m_clock;
    InAppShareBridge *m_share;
    InAppDownloadQueue *m_downloads;
    NetworkRecovery *m_recovery;

    WebViewController *m_controller = nullptr;
    bool m_webViewCreated = false;
    bool m_isLoading = true;
    double m_progress = 0.0;
    bool m_hasError = false;
    bool m_isConnecting = false;
    int m_retryCount = 0;
    // Time of the last accepted progress value; none before the first.
    std::optional<std::chrono::microseconds> m_lastProgressUpdate;
    bool m_signInHandled = false;
    QStringList m_hideSelectors;
    std::vector<Json> m_styleRules;
    bool m_styleRulesFetched = false;
    bool m_isDownloading = false;
    std::optional<QString> m_downloadLabel;
};

} // namespace tamsu
