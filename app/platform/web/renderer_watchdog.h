#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

class QWebEnginePage;

namespace tamsu {

// Qt WebEngine reports no unresponsive content process, so a page is probed with a
// trivial script now and then; a probe that does not come back within the time-out
// means the content process stopped answering. A new document, a new process or a
// frozen page cancels the probe in flight, so a navigation is never taken for a hang.
class RendererWatchdog : public QObject {
    Q_OBJECT
public:
    RendererWatchdog(QWebEnginePage *page, std::function<void()> onUnresponsive);

    // Tests shorten the probe interval and the time-out.
    static void setTiming(std::chrono::milliseconds interval, std::chrono::milliseconds timeout);

private:
    void probe();
    void forgetProbe();

    QWebEnginePage *m_page;
    std::function<void()> m_onUnresponsive;
    QTimer m_interval;
    QTimer m_timeout;
    quint64 m_generation = 0;
};

} // namespace tamsu
