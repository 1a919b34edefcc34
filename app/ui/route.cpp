#include "ui/route.h"

#include <QCoreApplication>

#include "ui/page_stack.h"

namespace tamsu {

void RouteOutcome::complete(const QVariant &result)
{
    if (done) {
        return;
    }
    done = true;
    value = result;
    // Awaiting code resumes in a later turn of the event loop, never inside the navigation call
    // that closed the route, so it may navigate again freely.
    for (std::coroutine_handle<> waiter : std::exchange(waiters, {})) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    }
}

Route::Route(PageStack *stack, Kind kind, QWidget *widget, QWidget *root, const PageTransition &transition)
    : QObject(stack)
    , m_stack(stack)
    , m_kind(kind)
    , m_widget(widget)
    , m_root(root)
    , m_transition(transition)
    , m_outcome(std::make_shared<RouteOutcome>())
{
}

Route::~Route()
{
    // A stack that goes away takes its routes with it; whoever waits on one hears "no result".
    m_outcome->complete({});
}

bool Route::isCurrent() const
{
    return m_active && m_stack && m_stack->currentRoute() == this;
}

bool Route::close(const QVariant &result)
{
    if (!m_active || !m_stack || m_stack->depth() <= 1) {
        return false;
    }
    if (isCurrent()) {
        return m_stack->pop(result);
    }
    m_stack->detach(this, result);
    m_stack->restack();
    return true;
}

QCoro::Task<QVariant> Route::result()
{
    // A named awaiter: GCC 12 destroys a braced temporary inside co_await twice.
    detail::RouteResultAwaiter awaiter{m_outcome};
    const QVariant value = co_await awaiter;
    co_return value;
}

void Route::finish(const QVariant &result)
{
    m_active = false;
    m_outcome->complete(result);
    Q_EMIT removed();
}

Route *Route::of(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *stack = qobject_cast<PageStack *>(w->parentWidget())) {
            if (Route *route = stack->routeForRoot(w)) {
                return route;
            }
        }
    }
    return nullptr;
}

} // namespace tamsu
