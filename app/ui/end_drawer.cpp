/*
 * Opens a drawer by building a fresh panel, putting it in a DrawerLayer that covers the host with
 * the scrim and pins the panel to the trailing edge, and moving focus into that layer. Opening and
 * closing both grab the host and the panel as pixmaps and hand them to a TransitionOverlay that
 * slides the panel between its place and one panel width to the right. A running overlay is
 * finished before the next open, close or host resize. The layer's property lets EndDrawer::of
 * find the drawer from any widget inside it.
 */
#include "ui/end_drawer.h"

#include "ui/curves.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointF>

#include "ui/back_action.h"
#include "ui/tab_cycle.h"
#include "ui/transition_overlay.h"
#include "ui/widget_sizes.h"

namespace tamsu {

namespace {

const char *const drawerProperty = "tamsuEndDrawer";

// The scrim and the panel placed at the trailing edge.
class DrawerLayer : public QWidget {
public:
    DrawerLayer(EndDrawer *drawer, QWidget *panel, QWidget *host)
        : QWidget(host)
        , m_drawer(drawer)
        , m_panel(panel)
    {
        setProperty(drawerProperty, QVariant::fromValue<QObject *>(drawer));
        setFocusPolicy(Qt::ClickFocus);
        panel->setParent(this);
        setGeometry(host->rect());
        relayout();
    }

    QWidget *panel() const { return m_panel; }

    void relayout()
    {
        // The panel keeps its preferred width unless the layer is narrower, and it always spans
        // the full height.
        const int width = std::min(preferredSize(m_panel).width(), this->width());
        m_panel->setGeometry(this->width() - width, 0, width, height());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), m_drawer->scrimColor());
    }
    void resizeEvent(QResizeEvent *) override { relayout(); }
    void mousePressEvent(QMouseEvent *event) override
    {
        // A close needs both the press and the release on the scrim, so a press that began
        // elsewhere does not close the drawer.
        m_pressed = event->button() == Qt::LeftButton;
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        event->accept();
        if (m_pressed && event->button() == Qt::LeftButton &&
            !m_panel->geometry().contains(event->position().toPoint())) {
            m_pressed = false;
            m_drawer->close();
        }
        m_pressed = false;
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        // A back key closes the drawer and is consumed here.
        if (isBackKey(*event)) {
            event->accept();
            m_drawer->close();
            return;
        }
        QWidget::keyPressEvent(event);
    }
    // Tab goes round the panel's controls while the drawer is open.
    bool focusNextPrevChild(bool next) override { return focusNextWithin(m_panel, next); }

private:
    EndDrawer *m_drawer;
    QWidget *m_panel;
    bool m_pressed = false;
};

QEasingCurve fastOutSlowIn()
{
    return curves::cubicBezier(QPointF(0.4, 0.0), QPointF(0.2, 1.0));
}

} // namespace

EndDrawer::EndDrawer(QWidget *host, Builder builder)
    : QObject(host)
    , m_host(host)
    , m_builder(std::move(builder))
{
    host->installEventFilter(this);
}

EndDrawer::~EndDrawer() = default;

QWidget *EndDrawer::panel() const
{
    return m_layer ? static_cast<DrawerLayer *>(m_layer.data())->panel() : nullptr;
}

EndDrawer *EndDrawer::of(const QWidget *widget)
{
    // Walks up from the widget to the first ancestor that carries the drawer property, which the
    // layer sets.
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *drawer = qobject_cast<EndDrawer *>(w->property(drawerProperty).value<QObject *>())) {
            return drawer;
        }
    }
    return nullptr;
}

void EndDrawer::finishOverlay()
{
    if (m_overlay) {
        m_overlay->finish();
    }
}

void EndDrawer::open()
{
    if (m_layer) {
        return;
    }
    // A slide still running is completed first so its frames do not cover the new state.
    finishOverlay();
    // Grabbing needs a visible, non-empty host; otherwise the drawer appears without a slide.
    const bool animate = m_host->isVisible() && !m_host->size().isEmpty();
    const QPixmap base = animate ? m_host->grab() : QPixmap();
    QWidget *focus = QApplication::focusWidget();
    // Focus is remembered only if it was inside the host, so that close can restore it.
    m_savedFocus = m_host->isAncestorOf(focus) ? focus : nullptr;
    auto *layer = new DrawerLayer(this, m_builder(), m_host);
    m_layer = layer;
    layer->show();
    layer->raise();
    layer->setFocus(Qt::OtherFocusReason);
    if (animate) {
        // The panel is grabbed after the layer is shown, so the slide uses its real size and
        // place.
        slide(base, layer->panel()->grab(), layer->panel()->geometry(), true);
    }
    Q_EMIT openChanged(true);
}

void EndDrawer::close()
{
    if (!m_layer) {
        return;
    }
    finishOverlay();
    auto *layer = static_cast<DrawerLayer *>(m_layer.data());
    const bool animate = m_host->isVisible() && !m_host->size().isEmpty();
    // Grabbed before hiding, since the panel is about to be deleted with the layer.
    const QPixmap panel = animate ? layer->panel()->grab() : QPixmap();
    const QRect panelRect = layer->panel()->geometry();
    layer->hide();
    // The panel goes with the layer: a drawer is built afresh each time it opens.
    layer->deleteLater();
    m_layer = nullptr;
    if (animate) {
        // The host is grabbed after the layer is hidden, so the base frame is the page without the
        // scrim.
        slide(m_host->grab(), panel, panelRect, false);
    }
    if (m_savedFocus) {
        m_savedFocus->setFocus(Qt::OtherFocusReason);
    }
    Q_EMIT openChanged(false);
}

void EndDrawer::slide(const QPixmap &base, const QPixmap &panel, const QRect &panelRect, bool opening)
{
    TransitionFrames frames;
    frames.base = base;
    frames.barrier = m_scrimColor;
    frames.layer = panel;
    frames.layerTo = panelRect;
    // The slide starts fully off the trailing edge: a 300-wide panel at x 60 starts at x 360.
    frames.layerFrom = panelRect.translated(panelRect.width(), 0);
    const QEasingCurve curve = fastOutSlowIn();
    auto progressOf = [curve, opening](qreal f) {
        // Closing runs the same curve backwards, from progress 1 down to 0.
        return opening ? curve.valueForProgress(f) : curve.valueForProgress(1.0 - f);
    };
    auto *overlay = new TransitionOverlay(m_host, frames, slideDuration, progressOf);
    m_overlay = overlay;
    overlay->start();
}

bool EndDrawer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_host && event->type() == QEvent::Resize) {
        // A resize makes the grabbed frames stale, so the slide is finished and the layer follows
        // the host's new size.
        finishOverlay();
        if (m_layer) {
            m_layer->setGeometry(m_host->rect());
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tamsu
