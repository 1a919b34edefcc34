#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

namespace tamsu {

class WebPage;

// Qt WebEngine reports no unresponsive content process, so a page is probed with a
// trivial script now and then; a probe that does not come back within the time-out
// means the content process stopped answering. A new document, a new process, a frozen
// page or a script dialog cancels the probe in flight, so none of them is taken for a hang.
class RendererWatchdog : public QObject {
    Q_OBJECT
public:
    RendererWatchdog(WebPage *page, std::function<void()> onUnresponsive);

    // Tests shorten the probe interval and the time-out.
    static void setTiming(std::chrono::milliseconds interval, std::chrono::milliseconds timeout);

private:
    void probe();
    void forgetProbe();

    WebPage *m_page;
    std::function<void()> m_onUnresponsive;
    QTimer m_interval;
    QTimer m_timeout;
    quint64 m_generation = 0;
};

} // namespace tamsu
