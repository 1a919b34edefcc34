#pragma once

#include "platform/web/web_view_events.h"
#include "screens/in_app_browser/network_settings.h"

#include <QHash>
#include <QObject>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

namespace tamsu {

class DohResolver;
class HostLookup;

// Answers the web view's requests for problematic hosts itself once switched on: when the
// system cannot resolve such a host, it finds the host's address through DNS-over-HTTPS
// (kept per host for the proxy's life) and fetches the request over a connection of its
// own, HTTP/1.1 written by hand, TLS verified against the host's name.
class DohRequestProxy : public QObject {
    Q_OBJECT
public:
    DohRequestProxy(NetworkSettings settings, DohResolver *resolver, HostLookup &lookup,
                    QObject *parent = nullptr);

    // Switched on once; stays on for the proxy's life.
    void activate() { m_active = true; }
    bool isActive() const { return m_active; }

    bool isProblematicHost(const QString &host) const;
    // Whether a request is the proxy's to answer: quick, the engine waits for it. Only GET and
    // HEAD: the proxy sends no request body.
    bool intercepts(const InterceptedRequest &request) const;

    // The substitute for an intercepted request, or nothing when the web view is to load it
    // itself (proxy off, host not problematic, the system resolves it, no address through
    // DNS-over-HTTPS, a redirect, or any failure).
    QCoro::Task<std::optional<SubstituteResponse>> proxyRequest(InterceptedRequest request);

    // Addresses found through DNS-over-HTTPS by host; nothing for a failed resolution.
    const QHash<QString, std::optional<QString>> &dohCache() const { return m_dohCache; }

    // The bytes written for a request: request line, the fixed headers, the request's own
    // (but "host", "accept-encoding" and "connection", and none that holds a line break),
    // an empty line.
    static QByteArray requestBytes(const InterceptedRequest &request);
    // The request address's port, else 443 for https and 80 for http.
    static quint16 portFor(const QUrl &url);

    // The longest one proxied exchange may take, 30 s unless a test shortens it.
    void setExchangeTimeout(std::chrono::milliseconds timeout) { m_exchangeTimeout = timeout; }
    // An answer longer than this is not proxied (the engine loads the request itself).
    static constexpr qint64 kMaxAnswerBytes = qint64(64) * 1024 * 1024;

private:
    NetworkSettings m_settings;
    DohResolver *m_resolver;
    HostLookup &m_lookup;
    bool m_active = false;
    QHash<QString, std::optional<QString>> m_dohCache;
    std::chrono::milliseconds m_exchangeTimeout{std::chrono::seconds(30)};
};

} // namespace tamsu
