/*
 * Runs the steps from one single-shot timer. runNextWhenQuiet re-arms the timer while input is
 * recent, then starts the step's background part on a new thread or goes straight to finishStep.
 * finishStep runs the UI part and arms the pause before the next step. The application-wide filter
 * only records when input last came, never consumes an event, and is removed after the last step.
 */
#include "platform/web/idle_steps.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

namespace tamsu {

namespace {

// Only these input events restart the quiet time; any other event leaves it running.
bool isInput(const QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
        return true;
    default:
        return false;
    }
}

} // namespace

IdleSteps::IdleSteps(std::vector<Step> steps, Timing timing, QObject *parent)
    : QObject(parent)
    , m_steps(std::move(steps))
    , m_timing(timing)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &IdleSteps::runNextWhenQuiet);
}

IdleSteps::~IdleSteps()
{
    if (m_worker) {
        m_worker->wait();
        delete m_worker;
    }
}

void IdleSteps::start(std::chrono::milliseconds delay)
{
    // Without an application object nothing starts and m_started stays false, so a later call may
    // still start.
    if (m_started || !qApp)
        return;
    m_started = true;
    // Input that arrives from now on postpones the steps.
    qApp->installEventFilter(this);
    m_timer.start(delay);
}

bool IdleSteps::eventFilter(QObject *, QEvent *event)
{
    if (isInput(event))
        m_sinceInput.start();
    return false;
}

void IdleSteps::runNextWhenQuiet()
{
    if (finished())
        return;
    // An invalid timer means no input since start, so the step goes ahead. Example: quiet 2000 ms
    // and input 500 ms ago, so the timer waits 1500 ms and checks again.
    if (m_sinceInput.isValid()) {
        const auto since = std::chrono::milliseconds(m_sinceInput.elapsed());
        if (since < m_timing.quiet) {
            m_timer.start(m_timing.quiet - since);
            return;
        }
    }
    const Step &step = m_steps[m_next];
    if (!step.inBackground) {
        finishStep();
        return;
    }
    m_worker = QThread::create(step.inBackground);
    // Emitted on the worker; the UI part runs here once it is done.
    connect(m_worker, &QThread::finished, this, &IdleSteps::finishStep, Qt::QueuedConnection);
    m_worker->start();
}

void IdleSteps::finishStep()
{
    // The worker already emitted finished, so wait() covers at most its last moments before the
    // object is deleted.
    if (m_worker) {
        m_worker->wait();
        delete m_worker;
        m_worker = nullptr;
    }
    if (const std::function<void()> &onUiThread = m_steps[m_next].onUiThread)
        onUiThread();
    ++m_next;
    if (finished())
        qApp->removeEventFilter(this);
    else
        m_timer.start(m_timing.pause);
}

} // namespace tamsu
