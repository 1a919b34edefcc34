#pragma once

#include <QColor>
#include <QMargins>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <deque>
#include <functional>
#include <memory>

#include "ui/page_transition.h"
#include "ui/route.h"
#include "ui/transition_overlay.h"

namespace tamsu {

class ModalLayer;
class PageStackTransitions;
class SnackBarController;
class SnackBarView;
struct SnackBar;

// How a dialog route looks and behaves.
struct DialogOptions {
    // Drawn over the pages below; the toolkit's default is black at 54 %.
    QColor barrierColor = QColor(0, 0, 0, 138);
    // A click on the barrier (outside the content), or Escape, closes the dialog without a result.
    bool barrierDismissible = true;
    // The least distance between the content and the edges of the stack.
    QMargins insets{40, 24, 40, 24};
    // The content's size for the area it may use (the stack minus the insets); by default its
    // size hint, at least 280 wide, within that area. Called again whenever the stack resizes.
    std::function<QSize(const QSize &area)> size;
};

// How a modal bottom sheet looks and behaves.
struct SheetOptions {
    QColor barrierColor = QColor(0, 0, 0, 138);
    bool barrierDismissible = true;
    // The sheet is centred and at most this wide.
    int maxWidth = 640;
    // Shows the grab handle at the top of the sheet.
    bool showGrabHandle = true;
};

// The application's navigator: a stack of routes (pages, dialogs, bottom sheets) of which the
// topmost page and everything above it are shown; PageStackTransitions paints the moves between
// them. The floating snack bar of the pages lives here too, above every route, so that it stays
// on screen while pages come and go.
class PageStack : public QWidget {
    Q_OBJECT
public:
    explicit PageStack(QWidget *parent = nullptr);
    ~PageStack() override;

    // The nearest page stack that holds a widget, or null.
    static PageStack *of(const QWidget *widget);

    // Pushes a page (the stack takes ownership). The first page of an empty stack appears
    // without animation.
    Route *push(QWidget *page, const PageTransition &transition = PageTransition::platformDefault());
    // Pops the topmost route with the given result, animated with that route's transition. The
    // first route is never popped: answers false then.
    bool pop(const QVariant &result = {});
    // More than one route: a pop would leave a page behind.
    bool canPop() const;
    // A back request (a back button, Escape on a dismissible dialog): a back guard of the topmost
    // route may refuse it; the first route lets it bubble. Answers whether the request was handled
    // (popped, or refused by a guard, which then runs its own action).
    bool requestBack();
    // The user's back action (Escape or Alt+Left that nothing inside took, the mouse's Back
    // button): a dialog or sheet that only its own controls may close takes it and stays; else
    // requestBack(). Answers whether it was taken.
    bool userBack();
    // The user's back action from a widget: the nearest page stack that holds it first, then
    // the stacks around that one while none takes it.
    static bool backFrom(const QWidget *widget);
    // Pops every route above the first one (back guards are not asked).
    void popUntilFirst();
    // Replaces every route by a new page; the routes that leave complete without a result.
    Route *replaceAll(QWidget *page, const PageTransition &transition = PageTransition::platformDefault());

    // Shows a modal dialog with the given content (the stack takes ownership) over a barrier.
    // The content closes it with Route::of(content)->close(answer).
    Route *showDialog(QWidget *content, const DialogOptions &options = {});
    // Shows a modal bottom sheet with the given content under a grab handle.
    Route *showModalBottomSheet(QWidget *content, const SheetOptions &options = {});

    Route *currentRoute() const;
    QList<Route *> routes() const;
    int depth() const { return int(m_routes.size()); }

    // A transition is being painted.
    bool isAnimating() const;
    // Ends the running transition at once.
    void finishTransition();

    // The floating snack bar shown over the pages of this stack.
    SnackBarController *snackBars() const { return m_snackBars; }
    void showSnackBar(const SnackBar &snackBar);

    // Test seam: the next dialog or bottom sheet shown by any page stack is closed with this
    // answer as soon as it has been shown (answers queue up in order). An invalid QVariant
    // answers "dismissed".
    static void setNextAnswer(const QVariant &answer);
    static void clearNextAnswers();

Q_SIGNALS:
    void routePushed(tamsu::Route *route);
    void routeRemoved(tamsu::Route *route);
    void currentRouteChanged(tamsu::Route *route);
    // A transition has started; the benchmark and the gallery watch its overlay.
    void transitionStarted(tamsu::TransitionOverlay *overlay);

protected:
    void resizeEvent(QResizeEvent *event) override;
    // Keys that no widget of the routes took arrive here.
    void keyPressEvent(QKeyEvent *event) override;
    // Tab and Shift+Tab go round the current route's controls.
    bool focusNextPrevChild(bool next) override;

private:
    friend class Route;

    Route *routeForRoot(const QWidget *root) const;
    Route *addRoute(Route::Kind kind, QWidget *widget, QWidget *root, const PageTransition &transition);
    // Takes routes off the stack (they complete with the result); the caller animates.
    void detach(Route *route, const QVariant &result);
    void restack();
    void updateFocusAfterChange(Route *previousCurrent);
    void onFocusChanged(QWidget *old, QWidget *now);
    bool canAnimate() const;
    void answerIfPreanswered(Route *route);
    // Adds a dialog or sheet route on its modal layer and shows it.
    Route *pushModal(Route::Kind kind, QWidget *content, ModalLayer *layer, const PageTransition &transition,
                     Route *previous, bool animate, const QPixmap &before);

    std::vector<Route *> m_routes;
    SnackBarController *m_snackBars;
    SnackBarView *m_snackBarView;
    std::unique_ptr<PageStackTransitions> m_transitions;

    static std::deque<QVariant> s_nextAnswers;
};

} // namespace tamsu
