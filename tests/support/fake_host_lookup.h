#pragma once

#include "net/host_lookup.h"

#include <QStringList>

#include <deque>
#include <functional>

namespace tamsu::test {

// Answers system lookups as the test says, at once: from `queued` first, then `answer`
// (a failure "Host not found" unless set). Records every host asked.
class FakeHostLookup : public HostLookup {
public:
    QCoro::Task<HostLookupResult> lookup(QString host, std::chrono::milliseconds timeout) override
    {
        asked << host;
        timeouts << timeout;
        if (!queued.empty()) {
            HostLookupResult result = queued.front();
            queued.pop_front();
            co_return result;
        }
        co_return answer ? answer(host) : notFound();
    }

    static HostLookupResult notFound() { return {{}, QStringLiteral("Host not found"), false}; }
    static HostLookupResult found(const QString &address) { return {{QHostAddress(address)}, {}, false}; }

    std::function<HostLookupResult(const QString &host)> answer;
    std::deque<HostLookupResult> queued;
    QStringList asked;
    QList<std::chrono::milliseconds> timeouts;
};

} // namespace tamsu::test
