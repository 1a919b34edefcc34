#pragma once

#include "platform/web/web_view_controller.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QWebEngineScript>

#include <functional>

namespace tamsu {

// The application side of the page bridge (web_bridge.js): the one object that a page's
// web channel publishes. It dispatches the page's calls to the handlers registered on
// its view and nothing else; everything it receives is untrusted page input.
class WebBridge : public QObject {
    Q_OBJECT
public:
    explicit WebBridge(QObject *parent = nullptr);

    // The name under which the page finds this object on the web channel.
    static QString channelName();
    // The page-side script, injected first into every frame at document start.
    static QWebEngineScript pageScript();

    void setHandler(const QString &name, ScriptHandler handler);
    void removeHandler(const QString &name);
    bool hasHandler(const QString &name) const { return m_handlers.contains(name); }

    // Told of every sub-resource that a frame reports as failed.
    void setResourceFailureListener(std::function<void(const QUrl &url)> listener);

    // Called by the page: runs the handler `name` with the JSON argument list and answers
    // its JSON result as text ("null" when there is no handler, the arguments are not a
    // JSON list, or the handler throws).
    Q_INVOKABLE QString call(const QString &name, const QString &argumentsJson);
    // Called by the page when a sub-resource failed to load.
    Q_INVOKABLE void resourceFailed(const QString &url);

private:
    QHash<QString, ScriptHandler> m_handlers;
    std::function<void(const QUrl &url)> m_resourceFailureListener;
};

} // namespace tamsu
