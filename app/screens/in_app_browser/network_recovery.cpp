/*
 * Brings the in-app browser back from network and name-resolution load failures. handleLoadError
 * sorts each error: a failed sub-resource may switch on the request proxy and, 2 s later, start a
 * wait on the first address; a failed main frame waits on its own address; any other main-frame
 * error shows the error view. waitForDnsAndReload polls system lookups, then asks DNS-over-HTTPS
 * once, and loads through the controller when either answers; otherwise it counts an attempt and
 * starts again. m_connecting, m_hasError and m_retryCount are shared by every path, and
 * handleLoadStop clears them. Each coroutine holds a QPointer and stops if the object is gone
 * after an await.
 */
#include "screens/in_app_browser/network_recovery.h"

#include "config/built_in_settings.h"
#include "net/doh_resolver.h"
#include "net/host_lookup.h"
#include "platform/debug_log.h"
#include "screens/in_app_browser/doh_request_proxy.h"
#include "utils/clock.h"

#include <algorithm>

namespace tamsu {

namespace {

using namespace std::chrono_literals;

// Worst case before DoH is asked: 10 × (2 s lookup timeout + 1 s pause) ≈ 30 s, because the pause
// follows every failed lookup, the tenth included.
constexpr int kSystemLookups = 10;
constexpr auto kSystemLookupTimeout = 2s;
constexpr auto kBetweenLookups = 1s;
constexpr auto kBeforeRetry = 2s;

// The "/5" in the "attempt n/5" log lines.
const QString kMax = QString::number(NetworkRecovery::kMaxAttempts);

QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

NetworkRecovery::NetworkRecovery(QUrl firstUrl, NetworkSettings settings, Clock &clock, HostLookup &lookup,
                                 QObject *parent)
    : QObject(parent)
    , m_firstUrl(std::move(firstUrl))
    , m_clock(clock)
    , m_lookup(lookup)
    , m_resolver(new DohResolver(settings.dohResolvers, settings.extraCaCertificates, this))
    , m_proxy(new DohRequestProxy(settings, m_resolver, lookup, this))
{
}

NetworkRecovery::~NetworkRecovery() = default;

bool NetworkRecovery::dnsProxyActive() const
{
    return m_proxy->isActive();
}

// The description is lower-cased before matching, so "net::ERR_NAME_NOT_RESOLVED" matches
// "err_name_not_resolved" anywhere in the text.
bool NetworkRecovery::isNetworkError(const QString &description)
{
    static const QStringList markers{
        QStringLiteral("err_name_not_resolved"),    QStringLiteral("err_internet_disconnected"),
        QStringLiteral("err_address_unreachable"),  QStringLiteral("err_connection_refused"),
        QStringLiteral("err_connection_timed_out"), QStringLiteral("err_connection_reset")};
    const QString lower = description.toLower();
    return std::any_of(markers.cbegin(), markers.cend(),
                       [&lower](const QString &marker) { return lower.contains(marker); });
}

void NetworkRecovery::activateProxyFor(const QString &host, const QString &logLine)
{
    // Nothing happens when the proxy is already on or the host is not problematic, so the log line
    // is printed once per activation.
    if (m_proxy->isActive() || !m_proxy->isProblematicHost(host))
        return;
    m_proxy->activate();
    debugPrint(logLine);
}

void NetworkRecovery::enterConnecting()
{
    m_connecting = true;
    m_hasError = false;
    Q_EMIT loadingChanged(true);
    Q_EMIT changed();
}

void NetworkRecovery::enterError()
{
    m_hasError = true;
    m_connecting = false;
    Q_EMIT loadingChanged(false);
    Q_EMIT changed();
}

void NetworkRecovery::handleLoadError(const LoadError &error)
{
    const QString address = error.url.toString();
    debugPrint(QStringLiteral("WebView error: ") + error.description + QStringLiteral(" (type: ") +
               QString::number(error.type) + QStringLiteral(") for ") + address);
    debugPrint(QStringLiteral("  isForMainFrame: ") + flag(error.isForMainFrame));
    const bool network = isNetworkError(error.description);
    const QString host = error.url.host();

    // A sub-resource failure reloads m_firstUrl, not the failing resource, so the whole page loads
    // again with the proxy on. It shares the attempt count with the main frame; once that count
    // reaches 5, later sub-resource failures only log and leave the view as it is.
    if (network && !error.isForMainFrame) {
        debugPrint(QStringLiteral("[DNS] Sub-resource DNS error for: ") + address);
        // This repeats activateProxyFor's own test only so that the second log line is printed
        // just when the proxy is switched on.
        if (!m_proxy->isActive() && m_proxy->isProblematicHost(host)) {
            activateProxyFor(host, QStringLiteral("[DNS Proxy] ACTIVATED — ISP DNS cannot resolve ") + host);
            debugPrint(
                QStringLiteral("[DNS Proxy] Future requests to problematic domains will be proxied via DoH"));
        }
        if (m_retryCount < kMaxAttempts) {
            ++m_retryCount;
            debugPrint(QStringLiteral("[DNS] Reloading main frame with DNS proxy active (attempt ") +
                       QString::number(m_retryCount) + u')');
            enterConnecting();
            reloadFirstUrlLater();
        }
        return;
    }
    // Non-network sub-resource errors change nothing.
    if (!error.isForMainFrame)
        return;
    // Example: the fifth main-frame network failure takes the count from 4 to 5 and waits once
    // more; a sixth finds 5, which is not below kMaxAttempts, and shows the error view.
    if (network && m_retryCount < kMaxAttempts) {
        ++m_retryCount;
        activateProxyFor(host, QStringLiteral("[DNS Proxy] ACTIVATED from main frame error for ") + host);
        debugPrint(QStringLiteral("DNS/Network error - auto retry ") + QString::number(m_retryCount) + u'/' +
                   kMax);
        enterConnecting();
        waitForDnsAndReload(error.url);
        return;
    }
    enterError();
}

void NetworkRecovery::handleLoadStop()
{
    // changed is emitted only when something shown actually ends. loadingChanged is not emitted
    // here, because the finished load already ends the loading state.
    const bool wasShowing = m_connecting || m_hasError || m_retryCount != 0;
    m_connecting = false;
    m_hasError = false;
    m_retryCount = 0;
    if (wasShowing)
        Q_EMIT changed();
}

void NetworkRecovery::retry()
{
    // The count starts from 0, so "Retry" gets six polling rounds before the error view (counts 0
    // through 5), against five after an automatic failure, which counts 1 before its first wait.
    m_retryCount = 0;
    enterConnecting();
    waitForDnsAndReload(m_firstUrl);
}

QCoro::Task<void> NetworkRecovery::reloadFirstUrlLater()
{
    // The object may be destroyed during the 2 s sleep; the QPointer turns that into a no-op.
    QPointer<NetworkRecovery> self(this);
    co_await sleepFor(m_clock, kBeforeRetry);
    if (self)
        self->waitForDnsAndReload(self->m_firstUrl);
}

QCoro::Task<void> NetworkRecovery::waitForDnsAndReload(QUrl address)
{
    QPointer<NetworkRecovery> self(this);
    // An invalid or hostless address polls the built-in accounts host instead, but the load after
    // success still uses `address`.
    const QString host = address.isValid() && !address.host().isEmpty()
                             ? address.host()
                             : QString::fromUtf8(builtin::kGoogleAccountsHost);
    debugPrint(QStringLiteral("[DNS Retry] Waiting for DNS resolution of ") + host +
               QStringLiteral(" (attempt ") + QString::number(m_retryCount) + u'/' + kMax +
               QStringLiteral(")..."));

    bool resolved = false;
    for (int i = 0; i < kSystemLookups && !resolved; ++i) {
        const HostLookupResult result = co_await m_lookup.lookup(host, kSystemLookupTimeout);
        // Checked after every await, because members must not be touched once the object is
        // destroyed.
        if (!self)
            co_return;
        if (!result.failed() && !result.addresses.isEmpty()) {
            debugPrint(QStringLiteral("[DNS Retry] System DNS resolved: ") + host + QStringLiteral(" -> ") +
                       result.addresses.first().toString());
            resolved = true;
            break;
        }
        // A lookup that succeeds with no addresses is not logged but still counts and pauses.
        if (result.failed())
            debugPrint(QStringLiteral("[DNS Retry] System DNS lookup failed (") + QString::number(i) +
                       QStringLiteral("/10): ") + result.error);
        co_await sleepFor(m_clock, kBetweenLookups);
        if (!self)
            co_return;
    }

    // DoH is asked once per round, and only after all ten system lookups have failed.
    if (!resolved) {
        debugPrint(QStringLiteral("[DNS Retry] System DNS failed. Trying DNS-over-HTTPS (DoH)..."));
        const std::optional<QString> viaDoh = co_await m_resolver->resolve(host);
        if (!self)
            co_return;
        if (viaDoh) {
            debugPrint(QStringLiteral("[DNS Retry] DoH resolved ") + host + QStringLiteral(" -> ") + *viaDoh);
            resolved = true;
        }
    }

    if (resolved) {
        debugPrint(QStringLiteral("[DNS Retry] DNS is ready! Loading URL fresh: ") + address.toString());
        // With no controller yet nothing is loaded, and the connecting state stays until a load
        // finishes or fails.
        if (m_controller)
            m_controller->loadUrl(address);
        co_return;
    }
    debugPrint(QStringLiteral("[DNS Retry] DNS still not available after polling + DoH"));
    // The count has already been used up, so the error view replaces the connecting state.
    if (m_retryCount >= kMaxAttempts) {
        enterError();
        co_return;
    }
    ++m_retryCount;
    Q_EMIT changed();
    debugPrint(QStringLiteral("[DNS Retry] Scheduling retry ") + QString::number(m_retryCount) + u'/' + kMax +
               QStringLiteral("..."));
    co_await sleepFor(m_clock, kBeforeRetry);
    // The next round runs as a new task that is not awaited; this one ends here.
    if (self)
        self->waitForDnsAndReload(std::move(address));
}

} // namespace tamsu
