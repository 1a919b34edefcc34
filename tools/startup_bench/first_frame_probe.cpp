// Preloaded into a measured program (LD_PRELOAD): once the application object exists it
// watches for the first paint of a widget and, on the next turn of the event loop (the
// frame has been flushed to the window by then), prints the monotonic clock in
// nanoseconds as "[first-frame] <ns>" on stderr. With TAMSU_FIRST_FRAME_WIDGET set, only a
// paint of the widget of that object name counts: the frame that shows the program's first
// screen, not an empty window before it. The moment the application object was ready goes
// out before that as "[app-ready] <ns>".

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

#include <cstdio>
#include <ctime>

namespace {

long long monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

class FirstFrameProbe : public QObject {
public:
    FirstFrameProbe(QString widgetName, QObject *parent)
        : QObject(parent)
        , m_widgetName(std::move(widgetName))
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_seen && event->type() == QEvent::Paint && watched->isWidgetType() &&
            (m_widgetName.isEmpty() || watched->objectName() == m_widgetName)) {
            m_seen = true;
            QTimer::singleShot(0, this, [] {
                std::fprintf(stderr, "[first-frame] %lld\n", monotonicNs());
                std::fflush(stderr);
            });
        }
        return false;
    }

private:
    QString m_widgetName;
    bool m_seen = false;
};

void installProbe()
{
    std::fprintf(stderr, "[app-ready] %lld\n", monotonicNs());
    const QString widgetName = qEnvironmentVariable("TAMSU_FIRST_FRAME_WIDGET");
    qApp->installEventFilter(new FirstFrameProbe(widgetName, qApp));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installProbe)
