#pragma once

#include "platform/web/web_view_events.h"
#include "platform/web/web_view_settings.h"

#include <QWebEnginePage>

class QWebChannel;
class QWebEngineDownloadRequest;

namespace tamsu {

class PageRequestInterceptor;
class WebBridge;

// A page of the shared profile. It owns the page's policy: which navigations, new
// windows, permissions and downloads go ahead, as its settings and its view's callbacks
// say. Every page carries the page bridge from the start, so that a new window keeps it
// however long it waits for a view to adopt it.
class WebPage : public QWebEnginePage {
    Q_OBJECT
public:
    explicit WebPage(QWebEngineProfile *profile, QObject *parent = nullptr);
    ~WebPage() override;

    void applySettings(const WebViewSettings &settings);
    const WebViewSettings &webSettings() const { return m_settings; }
    // Adds scripts that run, after the bridge, in every document loaded from now on.
    void addUserScripts(const UserScripts &scripts);

    // The callbacks of the view that shows this page; null while nobody shows it (a new
    // window waiting to be adopted), when no event is reported.
    void setCallbacks(const WebViewCallbacks *callbacks) { m_callbacks = callbacks; }
    const WebViewCallbacks *callbacks() const { return m_callbacks; }

    WebBridge *bridge() const { return m_bridge; }

    // A script dialog (alert, confirm, prompt) waits for the user: the page's scripts
    // stand still meanwhile, and that is no hang.
    bool isShowingScriptDialog() const { return m_scriptDialogs > 0; }

    // A download that this page started, when the settings ask for it: offered to the
    // view's download callback, which keeps it going into a file of its choice, or else
    // reported and cancelled, so that the engine saves nothing.
    void handleDownload(QWebEngineDownloadRequest *download);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    void javaScriptAlert(const QUrl &securityOrigin, const QString &message) override;
    bool javaScriptConfirm(const QUrl &securityOrigin, const QString &message) override;
    bool javaScriptPrompt(const QUrl &securityOrigin, const QString &message, const QString &defaultValue,
                          QString *result) override;

private:
    void onNewWindowRequested(QWebEngineNewWindowRequest &request);
    void onPermissionRequested(const QUrl &origin, Feature feature);

    WebViewSettings m_settings;
    const WebViewCallbacks *m_callbacks = nullptr;
    QWebChannel *m_channel;
    WebBridge *m_bridge;
    PageRequestInterceptor *m_interceptor;
    bool m_interceptorInstalled = false;
    int m_scriptDialogs = 0;
};

} // namespace tamsu
