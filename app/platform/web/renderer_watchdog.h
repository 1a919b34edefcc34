#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

namespace tamsu {

class WebPage;

// Qt WebEngine reports no unresponsive content process, so a page is probed with a
// trivial script now and then. One late answer means only a slow page (a busy machine
// stalls a heavy page for seconds); the content process counts as stopped when several
// probes in a row miss their time-out and none of them answers. A new document, a new
// process, a frozen page or a script dialog forgets the probes in flight, so none of
// them is taken for a hang.
class RendererWatchdog : public QObject {
    Q_OBJECT
public:
    // With the default timing a page must stay silent for about 20 s before it counts
    // as hung: three probes, 5 s apart, each unanswered after 10 s.
    static constexpr int kMissesInARow = 3;

    RendererWatchdog(WebPage *page, std::function<void()> onUnresponsive);

    // Tests shorten the probe interval and the time-out.
    static void setTiming(std::chrono::milliseconds interval, std::chrono::milliseconds timeout);

private:
    void probe();
    void onAnswer(quint64 probe);
    void onProbeTimedOut(quint64 probe);
    void forgetProbes();

    WebPage *m_page;
    std::function<void()> m_onUnresponsive;
    QTimer m_interval;
    std::chrono::milliseconds m_timeout;
    quint64 m_lastSent = 0;
    // Probes up to this one need no answer any more: answered, or forgotten.
    quint64 m_settledUpTo = 0;
    int m_missed = 0;
};

} // namespace tamsu
