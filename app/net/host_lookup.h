#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>

namespace tamsu {

// The outcome of one system lookup: the addresses found (possibly none), or the error.
struct HostLookupResult {
    QList<QHostAddress> addresses;
    QString error; // empty when the resolver answered
    bool timedOut = false;

    bool failed() const { return !error.isEmpty(); }
};

// Host-name lookups through the system's resolver, any address family, with a time-out.
// Tests substitute their own, so that no test asks the network's resolver.
class HostLookup {
public:
    virtual ~HostLookup() = default;
    virtual QCoro::Task<HostLookupResult> lookup(QString host, std::chrono::milliseconds timeout) = 0;

    // The system's resolver (QHostInfo).
    static HostLookup &system();
    // The lookup that screens use: the system's unless a test replaced it.
    static HostLookup &instance();
    // Replaces the instance (tests; no user setting reaches it); null restores the system's.
    // Not owned.
    static void setInstance(HostLookup *lookup);
};

} // namespace tamsu
