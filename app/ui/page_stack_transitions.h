#pragma once

#include <QList>
#include <QPixmap>
#include <QPointer>

#include <functional>
#include <memory>

#include "ui/page_transition.h"
#include "ui/transition_overlay.h"

namespace tamsu {

class PageStack;
class Route;
class SnackBarView;

// Dialogs fade in and out over 150 ms, easing out.
PageTransition dialogTransition();
// Bottom sheets rise over 250 ms and sink over 200 ms, decelerating.
PageTransition sheetTransition();

// Paints a page stack's transitions from snapshots: what was on screen is copied from the
// window's last frame, and a page that comes into view is painted once, in slices, before the
// transition moves. One transition runs at a time, in an overlay above the routes and below the
// stack's snack bar.
class PageStackTransitions {
public:
    // `started` hears of every transition that starts.
    PageStackTransitions(PageStack &stack, SnackBarView *snackBar,
                         std::function<void(TransitionOverlay *)> started);
    ~PageStackTransitions();

    bool isAnimating() const;
    // Ends the running transition at once.
    void finish();
    // The running transition's overlay, or null.
    TransitionOverlay *overlay() const { return m_overlay; }

    // What the stack shows now, copied from the window's frame where it can be read.
    QPixmap shownNow();
    // A route has come over what `before` shows.
    void enter(Route *route, const QPixmap &before);
    // The leaving layer of an exit, taken while the leaving routes are still in place.
    TransitionFrames exitFrames(const QList<QWidget *> &leavingRoots, Route *top, bool onlyTop);
    // The routes have left: the leaving layer goes with the transition's reverse.
    void exit(TransitionFrames frames, const PageTransition &transition);

private:
    // Snapshots: the routes shown now, composed over the stack's background.
    QList<QWidget *> visibleRoots() const;
    bool isPageRoot(const QWidget *root) const;
    QPixmap snapshotVisible() const;
    QPixmap snapshotRoots(const QList<QWidget *> &roots, bool opaque) const;
    // Roots painted a slice at a time once the transition has started.
    std::shared_ptr<SlicedSnapshot> later(const QList<QWidget *> &roots, bool opaque) const;
    void run(TransitionOverlay *overlay);

    PageStack &m_stack;
    SnackBarView *m_snackBar;
    std::function<void(TransitionOverlay *)> m_started;
    QPointer<TransitionOverlay> m_overlay;
    std::shared_ptr<PixmapPool> m_pixmaps = std::make_shared<PixmapPool>();
};

} // namespace tamsu
