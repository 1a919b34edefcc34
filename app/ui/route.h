#pragma once

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <coroutine>
#include <memory>
#include <optional>
#include <vector>

#include "ui/page_transition.h"

namespace tamsu {

class PageStack;

// What a route yields to the code that opened it; shared with awaiters, so a result can be
// awaited after the route itself is gone.
struct RouteOutcome {
    bool done = false;
    QVariant value;
    std::vector<std::coroutine_handle<>> waiters;

    void complete(const QVariant &result);
};

// One entry of a page stack: a page, a dialog or a bottom sheet.
class Route : public QObject {
    Q_OBJECT
public:
    enum class Kind { page, dialog, sheet };

    Kind kind() const { return m_kind; }
    // The page, or the dialog's or sheet's content as the caller gave it.
    QWidget *widget() const { return m_widget; }
    // The widget that the stack shows for this route: the page itself, or the barrier layer that
    // holds a dialog or sheet.
    QWidget *root() const { return m_root; }
    PageStack *stack() const { return m_stack; }
    const PageTransition &transition() const { return m_transition; }

    // Still on its stack (not popped or removed).
    bool isActive() const { return m_active; }
    // The topmost route of its stack: nothing (no dialog, sheet or page) is above it.
    bool isCurrent() const;

    // Removes this route from its stack with the given result: animated when it is the topmost
    // route, at once when it is covered. The first route of a stack stays. Closing a route that is
    // already gone does nothing; answers whether this call removed it.
    bool close(const QVariant &result = {});

    // Completes, in a later turn of the event loop, with the value the route was closed with; an
    // invalid value when it left without one (a back request, a click on the barrier, a page
    // stack that replaced every page).
    QCoro::Task<QVariant> result();
    // The result when it holds a T, else nothing.
    template <typename T> QCoro::Task<std::optional<T>> resultAs();

    // The route that holds a widget (the nearest route among its ancestors), or null when it is in
    // no route.
    static Route *of(const QWidget *widget);

Q_SIGNALS:
    // The route has left its stack.
    void removed();

private:
    friend class PageStack;
    Route(PageStack *stack, Kind kind, QWidget *widget, QWidget *root, const PageTransition &transition);
    ~Route() override;
    // Called by the stack when it takes the route off.
    void finish(const QVariant &result);

    PageStack *m_stack;
    Kind m_kind;
    QPointer<QWidget> m_widget;
    QPointer<QWidget> m_root;
    PageTransition m_transition;
    bool m_active = true;
    // The widget that had the focus in this route when another route covered it.
    QPointer<QWidget> m_savedFocus;
    std::shared_ptr<RouteOutcome> m_outcome;
};

namespace detail {

struct RouteResultAwaiter {
    std::shared_ptr<RouteOutcome> outcome;

    bool await_ready() const noexcept { return outcome->done; }
    void await_suspend(std::coroutine_handle<> waiter) { outcome->waiters.push_back(waiter); }
    QVariant await_resume() const { return outcome->value; }
};

} // namespace detail

template <typename T> QCoro::Task<std::optional<T>> Route::resultAs()
{
    const QVariant value = co_await result();
    if (value.metaType() != QMetaType::fromType<T>()) {
        co_return std::nullopt;
    }
    co_return value.value<T>();
}

} // namespace tamsu
