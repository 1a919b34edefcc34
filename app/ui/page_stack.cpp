/*
 * Keeps a vector of routes whose back is the current route; each route's root is a child widget of
 * the stack, and restack() reapplies geometry, visibility and z-order after every change. push,
 * replaceAll, pop and popUntilFirst keep one order: end any running transition, snapshot what is
 * shown when animating, change the vector, restack, restore the focus, then start the animation.
 * Dialogs and sheets put their content in a ModalLayer whose placement function runs again on each
 * restack. Focus is held inside the current route through the application's focusChanged signal
 * and focusNextPrevChild; back keys pass through userBack and requestBack, where back guards may
 * refuse. A static answer queue lets the next modal close itself as soon as it is shown.
 */
#include "ui/page_stack.h"

#include <QApplication>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QTimer>

#include <algorithm>

#include "ui/back_action.h"
#include "ui/back_guard.h"
#include "ui/bottom_sheet_frame.h"
#include "ui/modal_layer.h"
#include "ui/page_stack_transitions.h"
#include "ui/snack_bar.h"
#include "ui/tab_cycle.h"
#include "ui/widget_sizes.h"

namespace tamsu {

// One queue shared by every stack; answers are taken from the front, in the order they were set.
std::deque<QVariant> PageStack::s_nextAnswers;

namespace {

bool inside(const QWidget *ancestor, const QWidget *w)
{
    // True when w is the ancestor itself or lies under it; false when either is null.
    return w && ancestor && (w == ancestor || ancestor->isAncestorOf(w));
}

// The first widget of a route that takes keyboard focus from the Tab key.
QWidget *firstFocusable(QWidget *root)
{
    QWidget *w = root->nextInFocusChain();
    // The walk stops after a full circle back to root, or after 10000 steps at most.
    for (int guard = 0; w && w != root && guard < 10000; ++guard, w = w->nextInFocusChain()) {
        if (root->isAncestorOf(w) && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
            return w;
        }
    }
    return nullptr;
}

} // namespace

PageStack::PageStack(QWidget *parent)
    : QWidget(parent)
    , m_snackBars(new SnackBarController(this))
    , m_snackBarView(new SnackBarView(m_snackBars, this))
    , m_transitions(std::make_unique<PageStackTransitions>(
          *this, m_snackBarView, [this](TransitionOverlay *overlay) { Q_EMIT transitionStarted(overlay); }))
{
    // The window's background shows where a page paints nothing.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
    // Disconnected again in the destructor.
    connect(qApp, &QApplication::focusChanged, this, &PageStack::onFocusChanged);
    installMouseBackButton();
}

PageStack::~PageStack()
{
    // Stops focus changes, emitted while the children are being destroyed, from reaching this
    // stack after its own destructor body has run.
    disconnect(qApp, &QApplication::focusChanged, this, &PageStack::onFocusChanged);
    for (Route *route : m_routes) {
        route->m_active = false;
        // The roots are children, deleted by ~QWidget once this part of the stack is gone:
        // their watch must not run on what is left of it then.
        if (QWidget *root = route->root()) {
            disconnect(root, &QObject::destroyed, this, nullptr);
        }
    }
    m_routes.clear();
}

PageStack *PageStack::of(const QWidget *widget)
{
    // Starts at the widget itself, so a PageStack passed in answers itself.
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *stack = qobject_cast<PageStack *>(const_cast<QWidget *>(w))) {
            return stack;
        }
    }
    return nullptr;
}

Route *PageStack::routeForRoot(const QWidget *root) const
{
    for (Route *route : m_routes) {
        if (route->root() == root) {
            return route;
        }
    }
    return nullptr;
}

Route *PageStack::currentRoute() const
{
    return m_routes.empty() ? nullptr : m_routes.back();
}

QList<Route *> PageStack::routes() const
{
    return QList<Route *>(m_routes.begin(), m_routes.end());
}

bool PageStack::canPop() const
{
    // The first route is never popped, so at least two are needed.
    return m_routes.size() > 1;
}

bool PageStack::isAnimating() const
{
    return m_transitions->isAnimating();
}

void PageStack::finishTransition()
{
    m_transitions->finish();
}

bool PageStack::canAnimate() const
{
    // A hidden or zero-sized stack has nothing to snapshot, so changes then happen without
    // animation.
    return isVisible() && !size().isEmpty();
}

Route *PageStack::addRoute(Route::Kind kind, QWidget *widget, QWidget *root, const PageTransition &transition)
{
    if (Route *previous = currentRoute()) {
        QWidget *focus = QApplication::focusWidget();
        // The outgoing route remembers its focused widget, only if the focus lies inside it, so
        // updateFocusAfterChange can give it back when the route is on top again.
        previous->m_savedFocus = inside(previous->root(), focus) ? focus : nullptr;
    }
    root->setParent(this);
    root->setGeometry(rect());
    auto *route = new Route(this, kind, widget, root, transition);
    m_routes.push_back(route);
    // A page deleted by its owner leaves the stack without a result.
    connect(root, &QObject::destroyed, this, [this, route] {
        // The check skips a route already taken off the stack; before is read ahead of the erase
        // so currentRouteChanged fires only when the top really changed.
        if (std::find(m_routes.begin(), m_routes.end(), route) != m_routes.end()) {
            Route *before = currentRoute();
            m_routes.erase(std::find(m_routes.begin(), m_routes.end(), route));
            route->finish({});
            route->deleteLater();
            Q_EMIT routeRemoved(route);
            restack();
            updateFocusAfterChange(before);
        }
    });
    return route;
}

void PageStack::detach(Route *route, const QVariant &result)
{
    auto it = std::find(m_routes.begin(), m_routes.end(), route);
    if (it == m_routes.end()) {
        return;
    }
    m_routes.erase(it);
    if (QWidget *root = route->root()) {
        // Disconnected first, so the root's deferred deletion does not run the destroyed handler
        // and finish the route a second time.
        disconnect(root, &QObject::destroyed, this, nullptr);
        // Hidden now because deletion waits for the event loop.
        root->hide();
        root->deleteLater();
    }
    route->finish(result);
    route->deleteLater();
    Q_EMIT routeRemoved(route);
}

void PageStack::restack()
{
    // Pages are opaque: the topmost page and everything above it are shown.
    int firstShown = 0;
    // For routes [page, page, dialog, sheet], firstShown is 1: the second page, the dialog and the
    // sheet are shown and the first page is hidden. With no page at all, every route is shown.
    for (int i = int(m_routes.size()) - 1; i >= 0; --i) {
        if (m_routes[size_t(i)]->kind() == Route::Kind::page) {
            firstShown = i;
            break;
        }
    }
    for (int i = 0; i < int(m_routes.size()); ++i) {
        QWidget *root = m_routes[size_t(i)]->root();
        if (!root) {
            continue;
        }
        if (root->geometry() != rect()) {
            root->setGeometry(rect());
        }
        root->setVisible(i >= firstShown);
        // Raising in vector order leaves each later route above the earlier ones.
        root->raise();
        if (auto *layer = qobject_cast<ModalLayer *>(root)) {
            layer->relayout();
        }
    }
    if (TransitionOverlay *overlay = m_transitions->overlay()) {
        overlay->raise();
    }
    // The transition overlay goes above every route and the snack bar above everything, whatever
    // routes were added.
    m_snackBarView->raise();
    m_snackBarView->relayout();
}

void PageStack::updateFocusAfterChange(Route *previous)
{
    Route *current = currentRoute();
    if (current != previous) {
        Q_EMIT currentRouteChanged(current);
    }
    if (!current || !current->root()) {
        return;
    }
    // Focus already inside the current route is left where it is.
    if (inside(current->root(), QApplication::focusWidget())) {
        return;
    }
    QWidget *target = current->m_savedFocus;
    // A saved widget that was deleted (null), moved out or hidden gives way to the route's root.
    if (!target || !inside(current->root(), target) || !target->isVisible()) {
        target = current->root();
    }
    target->setFocus(Qt::OtherFocusReason);
}

void PageStack::onFocusChanged(QWidget *old, QWidget *now)
{
    // Keyboard focus stays inside the current route: a dialog's barrier stops the pointer, this
    // stops Tab from wandering onto the page below.
    if (!now || !isAncestorOf(now) || inside(m_snackBarView, now)) {
        return;
    }
    Route *current = currentRoute();
    if (!current || !current->root() || inside(current->root(), now)) {
        return;
    }
    QWidget *target = nullptr;
    // Focus leaving the current route from inside (Tab past its last control) wraps to its first
    // focusable widget; focus arriving from elsewhere goes back to the saved widget or the root.
    if (inside(current->root(), old)) {
        target = firstFocusable(current->root());
    }
    if (!target) {
        target = current->m_savedFocus && inside(current->root(), current->m_savedFocus)
                     ? current->m_savedFocus.data()
                     : current->root();
    }
    target->setFocus(Qt::TabFocusReason);
}

Route *PageStack::push(QWidget *page, const PageTransition &transition)
{
    finishTransition();
    Route *previous = currentRoute();
    // With no previous route there is nothing to animate from, so the first page appears at once.
    const bool animate = previous && canAnimate() && transition.kind != PageTransition::Kind::none;
    // The snapshot is taken before the new route changes what is shown.
    const QPixmap before = animate ? m_transitions->shownNow() : QPixmap();
    Route *route = addRoute(Route::Kind::page, page, page, transition);
    restack();
    updateFocusAfterChange(previous);
    if (animate) {
        m_transitions->enter(route, before);
    }
    Q_EMIT routePushed(route);
    return route;
}

Route *PageStack::replaceAll(QWidget *page, const PageTransition &transition)
{
    finishTransition();
    Route *previous = currentRoute();
    const bool animate = previous && canAnimate() && transition.kind != PageTransition::Kind::none;
    const QPixmap before = animate ? m_transitions->shownNow() : QPixmap();
    // A copy, because detach erases from m_routes; routes leave from the top down.
    const std::vector<Route *> leaving = m_routes;
    for (auto it = leaving.rbegin(); it != leaving.rend(); ++it) {
        detach(*it, {});
    }
    Route *route = addRoute(Route::Kind::page, page, page, transition);
    restack();
    updateFocusAfterChange(previous);
    if (animate) {
        m_transitions->enter(route, before);
    }
    Q_EMIT routePushed(route);
    return route;
}

bool PageStack::pop(const QVariant &result)
{
    if (!canPop()) {
        return false;
    }
    finishTransition();
    Route *top = currentRoute();
    const PageTransition transition = top->transition();
    // No check for a route below is needed: canPop() already proved one exists.
    const bool animate = canAnimate() && transition.kind != PageTransition::Kind::none;
    TransitionFrames frames;
    if (animate) {
        // Frames are captured before detach hides the root.
        frames = m_transitions->exitFrames({top->root()}, top, true);
    }
    detach(top, result);
    restack();
    if (animate) {
        m_transitions->exit(std::move(frames), transition);
    }
    // The detached top is passed so currentRouteChanged fires for the route now on top.
    updateFocusAfterChange(top);
    return true;
}

void PageStack::popUntilFirst()
{
    if (!canPop()) {
        return;
    }
    finishTransition();
    Route *top = currentRoute();
    const PageTransition transition = top->transition();
    const bool animate = canAnimate() && transition.kind != PageTransition::Kind::none;
    // Every route but the first leaves.
    const std::vector<Route *> leaving(m_routes.begin() + 1, m_routes.end());
    TransitionFrames frames;
    if (animate) {
        QList<QWidget *> shown;
        for (Route *route : leaving) {
            // Only roots shown now go into the exit frames.
            if (route->root() && route->root()->isVisible()) {
                shown.append(route->root());
            }
        }
        frames = m_transitions->exitFrames(shown, top, leaving.size() == 1);
    }
    for (auto it = leaving.rbegin(); it != leaving.rend(); ++it) {
        detach(*it, {});
    }
    restack();
    if (animate) {
        m_transitions->exit(std::move(frames), transition);
    }
    updateFocusAfterChange(top);
}

bool PageStack::requestBack()
{
    Route *top = currentRoute();
    if (!top || !top->root()) {
        return false;
    }
    bool refused = false;
    // Every guard is asked, even after a refusal, so each refusing guard runs refused(); a refusal
    // counts as handled.
    for (BackGuard *guard : top->root()->findChildren<BackGuard *>()) {
        if (!guard->canPop()) {
            refused = true;
            guard->refused();
        }
    }
    if (refused) {
        return true;
    }
    // On the first route pop() answers false, so the request bubbles outward.
    return pop();
}

bool PageStack::userBack()
{
    Route *top = currentRoute();
    if (top && top->kind() != Route::Kind::page) {
        const auto *layer = qobject_cast<ModalLayer *>(top->root());
        // A dialog or sheet that cannot be dismissed takes the back action and stays.
        if (layer && !layer->barrierDismissible())
            return true;
    }
    return requestBack();
}

bool PageStack::backFrom(const QWidget *widget)
{
    for (PageStack *stack = of(widget); stack;
         stack = stack->parentWidget() ? of(stack->parentWidget()) : nullptr) {
        if (stack->userBack())
            return true;
    }
    return false;
}

void PageStack::keyPressEvent(QKeyEvent *event)
{
    // A held key does not leave one page after another.
    if (isBackKey(*event) && !event->isAutoRepeat() && userBack()) {
        event->accept();
        return;
    }
    // Not taken: on to the stack around this one, if any.
    QWidget::keyPressEvent(event);
}

bool PageStack::focusNextPrevChild(bool next)
{
    Route *current = currentRoute();
    // Tab and Shift+Tab go round the current route's root only.
    if (current && current->root())
        return focusNextWithin(current->root(), next);
    return QWidget::focusNextPrevChild(next);
}

Route *PageStack::showDialog(QWidget *content, const DialogOptions &options)
{
    finishTransition();
    Route *previous = currentRoute();
    const bool animate = canAnimate();
    const QPixmap before = animate ? m_transitions->shownNow() : QPixmap();
    const DialogOptions opts = options;
    // The options are copied into the placement so it still works after the caller's options are
    // gone, when the stack resizes later.
    auto place = [opts](const QRect &area, QWidget *c) {
        const QRect room = area.marginsRemoved(opts.insets);
        QSize size;
        if (opts.size) {
            size = opts.size(room.size());
        } else {
            const QSize hint = preferredSize(c);
            // For a 600-wide room, a hint of 200 gives clamp(200, 280, 600) = 280 and a hint of
            // 900 gives 600; for a 200-wide room the bounds are 200 and 200, so the width is 200.
            const int width =
                std::clamp(hint.width(), std::min(280, room.width()), std::max(0, room.width()));
            const int height = preferredHeight(c, width);
            size = QSize(width, height);
        }
        // Even a custom size is cut to the room and kept non-negative.
        size = size.boundedTo(room.size()).expandedTo(QSize(0, 0));
        // The content is centred in the room left by the insets.
        return QRect(room.left() + (room.width() - size.width()) / 2,
                     room.top() + (room.height() - size.height()) / 2, size.width(), size.height());
    };
    auto *layer = new ModalLayer(content, options.barrierColor, options.barrierDismissible, place, this);
    return pushModal(Route::Kind::dialog, content, layer, dialogTransition(), previous, animate, before);
}

Route *PageStack::showModalBottomSheet(QWidget *content, const SheetOptions &options)
{
    finishTransition();
    Route *previous = currentRoute();
    const bool animate = canAnimate();
    const QPixmap before = animate ? m_transitions->shownNow() : QPixmap();
    auto *frame = new BottomSheetFrame(content, options.showGrabHandle);
    const int maxWidth = options.maxWidth;
    auto place = [maxWidth](const QRect &area, QWidget *c) {
        // In a 1200-wide area with maxWidth 640 the sheet is 640 wide and starts at x 280; in a
        // 1000-high area it is at most 562 high.
        const int width = std::min(area.width(), maxWidth);
        // A sheet takes at most nine sixteenths of the height; its content scrolls beyond that.
        const int height = std::min(c->heightForWidth(width), area.height() * 9 / 16);
        // QRect::bottom() is inclusive: an area from y 0 with height 1000 has bottom 999, so the
        // sheet starts at 1000 - height and touches the lower edge.
        return QRect(area.left() + (area.width() - width) / 2, area.bottom() + 1 - height, width, height);
    };
    auto *layer = new ModalLayer(frame, options.barrierColor, options.barrierDismissible, place, this);
    return pushModal(Route::Kind::sheet, content, layer, sheetTransition(), previous, animate, before);
}

Route *PageStack::pushModal(Route::Kind kind, QWidget *content, ModalLayer *layer,
                            const PageTransition &transition, Route *previous, bool animate,
                            const QPixmap &before)
{
    Route *route = addRoute(kind, content, layer, transition);
    // The route is the connection's context, so the connection ends with the route; a dismiss is
    // ignored unless the route is on top.
    connect(layer, &ModalLayer::dismissRequested, route, [this, route] {
        if (route->isCurrent()) {
            requestBack();
        }
    });
    restack();
    updateFocusAfterChange(previous);
    if (animate) {
        m_transitions->enter(route, before);
    }
    Q_EMIT routePushed(route);
    answerIfPreanswered(route);
    return route;
}

void PageStack::answerIfPreanswered(Route *route)
{
    if (s_nextAnswers.empty()) {
        return;
    }
    const QVariant answer = s_nextAnswers.front();
    s_nextAnswers.pop_front();
    // Deferred to the next event-loop turn, so the caller receives the route before it closes;
    // with route as context the call is dropped if the route is deleted first.
    QTimer::singleShot(0, route, [route, answer] { route->close(answer); });
}

void PageStack::setNextAnswer(const QVariant &answer)
{
    s_nextAnswers.push_back(answer);
}

void PageStack::clearNextAnswers()
{
    s_nextAnswers.clear();
}

void PageStack::showSnackBar(const SnackBar &snackBar)
{
    m_snackBars->show(snackBar);
}

void PageStack::resizeEvent(QResizeEvent *event)
{
    // Snapshots of the old size would be wrong now.
    finishTransition();
    QWidget::resizeEvent(event);
    restack();
}

} // namespace tamsu
