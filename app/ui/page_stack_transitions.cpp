#include "ui/page_stack_transitions.h"

#include <QPainter>

#include <algorithm>

#include "ui/curves.h"
#include "ui/modal_layer.h"
#include "ui/page_stack.h"
#include "ui/snack_bar.h"
#include "ui/widget_snapshot.h"

namespace tamsu {

namespace {

// A page comes from the right over a base that shifts a third of the way left, or fades.
void placePageLayer(TransitionFrames &frames, const QRect &area, bool slide)
{
    frames.layerTo = area;
    if (slide) {
        frames.layerFrom = area.translated(area.width(), 0);
        frames.baseShift = QPoint(-area.width() / 3, 0);
        frames.edgeShadow = true;
    } else {
        frames.layerFrom = area;
        frames.fadeLayer = true;
    }
}

// A sheet's content rises from the bottom edge over its dimming barrier.
void placeSheetLayer(TransitionFrames &frames, const QRect &area, const ModalLayer &layer)
{
    frames.barrier = layer.barrierColor();
    frames.layer = layer.content()->grab();
    frames.layerTo = layer.content()->geometry();
    frames.layerFrom = frames.layerTo.translated(0, area.height() - frames.layerTo.top());
}

} // namespace

PageTransition dialogTransition()
{
    PageTransition t = PageTransition::fade(std::chrono::milliseconds(150));
    t.curve = curves::cubicBezier(QPointF(0.0, 0.0), QPointF(0.58, 1.0));
    t.reverseCurve = t.curve;
    return t;
}

PageTransition sheetTransition()
{
    PageTransition t;
    t.kind = PageTransition::Kind::slide;
    t.duration = std::chrono::milliseconds(250);
    t.reverseDuration = std::chrono::milliseconds(200);
    t.curve = curves::cubicBezier(QPointF(0.0, 0.0), QPointF(0.2, 1.0));
    t.reverseCurve = t.curve;
    return t;
}

PageStackTransitions::PageStackTransitions(PageStack &stack, SnackBarView *snackBar,
                                           std::function<void(TransitionOverlay *)> started)
    : m_stack(stack)
    , m_snackBar(snackBar)
    , m_started(std::move(started))
{
}

PageStackTransitions::~PageStackTransitions() = default;

bool PageStackTransitions::isAnimating() const
{
    return m_overlay && m_overlay->isRunning();
}

void PageStackTransitions::finish()
{
    if (m_overlay) {
        m_overlay->finish();
    }
}

QList<QWidget *> PageStackTransitions::visibleRoots() const
{
    QList<QWidget *> roots;
    for (Route *route : m_stack.routes()) {
        if (route->root() && route->root()->isVisible()) {
            roots.append(route->root());
        }
    }
    return roots;
}

bool PageStackTransitions::isPageRoot(const QWidget *root) const
{
    const QList<Route *> routes = m_stack.routes();
    return std::any_of(routes.begin(), routes.end(), [root](const Route *r) {
        return r->root() == root && r->kind() == Route::Kind::page;
    });
}

QPixmap PageStackTransitions::snapshotRoots(const QList<QWidget *> &roots, bool opaque) const
{
    const qreal dpr = m_stack.devicePixelRatioF();
    QPixmap pixmap(m_stack.size() * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(opaque ? m_stack.palette().color(QPalette::Window) : QColor(Qt::transparent));
    for (QWidget *root : roots) {
        root->render(&pixmap, root->pos(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    }
    return pixmap;
}

QPixmap PageStackTransitions::snapshotVisible() const
{
    return snapshotRoots(visibleRoots(), true);
}

QPixmap PageStackTransitions::shownNow()
{
    std::optional<QPixmap> shown = copyShownArea(&m_stack, *m_pixmaps);
    if (!shown) {
        return snapshotVisible();
    }
    if (m_snackBar->isVisible()) {
        // The snack bar stays above the transition: the pages' picture is the one below it.
        const QRect bar = m_snackBar->geometry();
        QPainter(&*shown).fillRect(bar, m_stack.palette().color(QPalette::Window));
        QList<QPointer<QWidget>> roots;
        for (QWidget *root : visibleRoots()) {
            roots.append(root);
        }
        paintWidgetsInto(*shown, roots, bar);
    }
    return *shown;
}

std::shared_ptr<SlicedSnapshot> PageStackTransitions::later(const QList<QWidget *> &roots, bool opaque) const
{
    return std::make_shared<SlicedSnapshot>(
        &m_stack, roots, opaque ? m_stack.palette().color(QPalette::Window) : QColor(Qt::transparent),
        *m_pixmaps);
}

void PageStackTransitions::run(TransitionOverlay *overlay)
{
    // A page with native child windows is a native window itself, drawn above every widget that
    // is not: the overlay then needs a window of its own to stay on top.
    const QList<QWidget *> shown = visibleRoots();
    if (std::any_of(shown.begin(), shown.end(),
                    [](const QWidget *root) { return root->testAttribute(Qt::WA_NativeWindow); })) {
        overlay->setAttribute(Qt::WA_NativeWindow);
    }
    overlay->setRecycling(m_pixmaps);
    m_overlay = overlay;
    m_overlay->start();
    m_snackBar->raise();
    m_started(overlay);
}

void PageStackTransitions::enter(Route *route, const QPixmap &before)
{
    const PageTransition &t = route->transition();
    const QRect area = m_stack.rect();
    TransitionFrames frames;
    frames.base = before;
    switch (route->kind()) {
    case Route::Kind::page:
        // Hidden at the start (faded out, or beside the area): painted once the overlay is up.
        frames.laterLayer = later({route->root()}, true);
        placePageLayer(frames, area, t.kind == PageTransition::Kind::slide);
        break;
    case Route::Kind::dialog:
        frames.laterLayer = later({route->root()}, false);
        frames.layerFrom = frames.layerTo = area;
        frames.fadeLayer = true;
        break;
    case Route::Kind::sheet:
        placeSheetLayer(frames, area, *static_cast<ModalLayer *>(route->root()));
        break;
    }
    run(new TransitionOverlay(&m_stack, frames, t.duration, [t](qreal f) { return t.progress(f, true); }));
}

TransitionFrames PageStackTransitions::exitFrames(const QList<QWidget *> &leavingRoots, Route *top,
                                                  bool onlyTop)
{
    // Runs before the leaving routes are taken off: their snapshots need them in place.
    const PageTransition t = top->transition();
    const QRect area = m_stack.rect();
    TransitionFrames frames;
    if (onlyTop && top->kind() == Route::Kind::sheet) {
        placeSheetLayer(frames, area, *static_cast<ModalLayer *>(top->root()));
    } else {
        const bool opaque = std::any_of(leavingRoots.begin(), leavingRoots.end(),
                                        [this](QWidget *root) { return isPageRoot(root); });
        // With a page among them, the leaving routes are everything shown.
        frames.layer = opaque ? shownNow() : snapshotRoots(leavingRoots, false);
        placePageLayer(frames, area,
                       top->kind() == Route::Kind::page && t.kind == PageTransition::Kind::slide);
    }
    return frames;
}

void PageStackTransitions::exit(TransitionFrames frames, const PageTransition &t)
{
    // The routes have left: what is shown now is what the leaving layer uncovers. While the
    // leaving layer still covers everything, it is painted once the overlay is up.
    const bool covered = !frames.layer.hasAlphaChannel() && frames.layerTo.contains(m_stack.rect());
    if (covered) {
        frames.laterBase = later(visibleRoots(), true);
    } else {
        frames.base = snapshotVisible();
    }
    run(new TransitionOverlay(&m_stack, frames, t.reverseDuration,
                              [t](qreal f) { return t.progress(f, false); }));
}

} // namespace tamsu
