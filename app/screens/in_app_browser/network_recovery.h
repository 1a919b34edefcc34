#pragma once

#include "platform/web/web_view_events.h"
#include "screens/in_app_browser/network_settings.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <QCoro/QCoroTask>

namespace tamsu {

class Clock;
class DohRequestProxy;
class DohResolver;
class HostLookup;

// The in-app browser's recovery from network and name-resolution failures: on a qualifying
// load error it shows the connecting state, waits until the host resolves (system lookups,
// then DNS-over-HTTPS) and reloads, at most five attempts until a load finishes; it switches
// the request proxy on for problematic hosts that fail. It owns the screen's resolver, proxy
// and address cache.
class NetworkRecovery : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxAttempts = 5;

    // `firstUrl` is the address the screen opened with; sub-resource failures and "Retry"
    // go back to it.
    NetworkRecovery(QUrl firstUrl, NetworkSettings settings, Clock &clock, HostLookup &lookup,
                    QObject *parent = nullptr);
    ~NetworkRecovery() override;

    // The web view's controller once it exists; reloads need it.
    void setController(WebViewController *controller) { m_controller = controller; }

    void handleLoadError(const LoadError &error);
    // A load finished: the attempts start again from 0, the connecting state and the error
    // view end.
    void handleLoadStop();
    // The error view's "Retry".
    void retry();

    bool isConnecting() const { return m_connecting; }
    bool hasError() const { return m_hasError; }
    int retryCount() const { return m_retryCount; }
    bool dnsProxyActive() const;

    DohRequestProxy &proxy() const { return *m_proxy; }
    DohResolver &resolver() const { return *m_resolver; }

    // Whether a lower-cased error description names a network or resolution failure.
    static bool isNetworkError(const QString &description);

Q_SIGNALS:
    // isConnecting, hasError or retryCount changed.
    void changed();
    // Recovery shows (true) or ends (false) the loading state together with its own.
    void loadingChanged(bool loading);

private:
    QCoro::Task<void> waitForDnsAndReload(QUrl address);
    QCoro::Task<void> reloadFirstUrlLater();
    void enterConnecting();
    void enterError();
    void activateProxyFor(const QString &host, const QString &logLine);

    QUrl m_firstUrl;
    Clock &m_clock;
    HostLookup &m_lookup;
    DohResolver *m_resolver;
    DohRequestProxy *m_proxy;
    WebViewController *m_controller = nullptr;
    bool m_connecting = false;
    bool m_hasError = false;
    int m_retryCount = 0;
};

} // namespace tamsu
