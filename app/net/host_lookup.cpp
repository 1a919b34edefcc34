/*
 * Wraps the system's host-name lookup in a coroutine and lets tests swap in another HostLookup
 * through a static pointer. PendingLookup turns either the lookup's answer or its timer into a
 * single finished signal, and SystemHostLookup awaits that signal.
 */
#include "net/host_lookup.h"

#include <QCoro/QCoroSignal>
#include <QHostInfo>
#include <QPointer>
#include <QTimer>

namespace tamsu {

namespace {

// Carries one lookup's answer (or its time-out) as a signal that a coroutine awaits.
class PendingLookup : public QObject {
    Q_OBJECT
public:
    void start(const QString &host, std::chrono::milliseconds timeout)
    {
        // The lookup is bound to this object as its context, so its answer is not delivered after
        // the object is gone; the returned id lets the timer abort it.
        m_id = QHostInfo::lookupHost(host, this, [this](const QHostInfo &info) {
            m_timer.stop();
            HostLookupResult result;
            result.addresses = info.addresses();
            if (info.error() != QHostInfo::NoError)
                result.error = info.errorString();
            Q_EMIT finished(result);
        });
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this, timeout] {
            // The lookup is aborted before the time-out result is sent; a 3000 ms time-out reads
            // "no answer within 3000 ms".
            QHostInfo::abortHostLookup(m_id);
            HostLookupResult result;
            result.timedOut = true;
            result.error = QStringLiteral("no answer within %1 ms").arg(timeout.count());
            Q_EMIT finished(result);
        });
        m_timer.start(timeout);
    }

Q_SIGNALS:
    void finished(const tamsu::HostLookupResult &result);

private:
    QTimer m_timer;
    int m_id = -1;
};

class SystemHostLookup final : public HostLookup {
public:
    QCoro::Task<HostLookupResult> lookup(QString host, std::chrono::milliseconds timeout) override
    {
        PendingLookup pending;
        // The awaiter is set up before start, so no finished signal emitted during start is
        // missed.
        auto answered = qCoro(&pending, &PendingLookup::finished);
        pending.start(host, timeout);
        const std::optional<HostLookupResult> result = co_await answered;
        // When the signal delivers no result, a failed result that is not marked as timed out is
        // returned.
        co_return result.value_or(
            HostLookupResult{{}, QStringLiteral("the lookup ended without an answer"), false});
    }
};

HostLookup *&replacement()
{
    static HostLookup *s_replacement = nullptr;
    return s_replacement;
}

} // namespace

HostLookup &HostLookup::system()
{
    static SystemHostLookup s_system;
    return s_system;
}

HostLookup &HostLookup::instance()
{
    if (HostLookup *lookup = replacement())
        return *lookup;
    return system();
}

void HostLookup::setInstance(HostLookup *lookup)
{
    replacement() = lookup;
}

} // namespace tamsu

#include "host_lookup.moc"
