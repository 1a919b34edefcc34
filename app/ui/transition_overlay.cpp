/*
 * Plays a transition as a child widget over the area: an animation from 0 to 1, mapped by
 * progressOf, sets the progress and repaints. start() first completes any later snapshots on a
 * zero-interval timer, then runs the animation. Each paint interpolates the layer's rectangle and
 * draws the base, shifted and dimmed, then the layer. end(), reached when the animation finishes
 * or through finish(), sets the final progress, hands the pixmaps to the pool, emits finished and
 * deletes the overlay; m_running lets it run only once.
 */
#include "ui/transition_overlay.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>

namespace tamsu {

namespace {

QRect lerp(const QRect &a, const QRect &b, qreal t)
{
    // Each coordinate mixes separately and rounds: x from 0 to 400 at t 0.25 gives 100; t outside
    // 0 to 1 extrapolates.
    auto mix = [t](int x, int y) { return int(std::lround(x + (y - x) * t)); };
    return QRect(mix(a.x(), b.x()), mix(a.y(), b.y()), mix(a.width(), b.width()),
                 mix(a.height(), b.height()));
}

} // namespace

TransitionOverlay::TransitionOverlay(QWidget *area, TransitionFrames frames,
                                     std::chrono::milliseconds duration,
                                     std::function<qreal(qreal)> progressOf)
    : QWidget(area)
    , m_frames(std::move(frames))
    , m_progressOf(std::move(progressOf))
{
    // The overlay paints every pixel it covers, so Qt skips painting the widgets below it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setGeometry(area->rect());
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    m_animation.setDuration(int(duration.count()));
    connect(&m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { setProgress(m_progressOf(value.toReal())); });
    connect(&m_animation, &QVariantAnimation::finished, this, &TransitionOverlay::end);
    // A zero interval runs one step per pass of the event loop, letting input and paints through
    // between slices.
    m_preparing.setInterval(0);
    connect(&m_preparing, &QTimer::timeout, this, &TransitionOverlay::prepareStep);
    // Set before start, so the first paint shows the starting frame.
    m_progress = m_progressOf(0.0);
}

void TransitionOverlay::start()
{
    m_running = true;
    show();
    raise();
    if (m_frames.laterBase || m_frames.laterLayer) {
        m_preparing.start();
    } else {
        m_animation.start();
    }
}

void TransitionOverlay::prepareStep()
{
    // The animation starts only once both snapshots are complete, so its duration counts from when
    // the frames are ready.
    if (paintLater(kStepBudget)) {
        m_preparing.stop();
        m_animation.start();
    }
}

bool TransitionOverlay::paintLater(std::chrono::nanoseconds budget)
{
    // A completed snapshot's pixmap replaces the frame and the pointer is dropped, so a non-null
    // pointer always means still painting.
    auto adopt = [budget](std::shared_ptr<SlicedSnapshot> &later, QPixmap &frame) {
        if (later && later->paintSlices(budget)) {
            frame = later->pixmap();
            later.reset();
        }
    };
    adopt(m_frames.laterBase, m_frames.base);
    adopt(m_frames.laterLayer, m_frames.layer);
    return !m_frames.laterBase && !m_frames.laterLayer;
}

const QPixmap &TransitionOverlay::layerPixmap() const
{
    // While the layer is still painting its partial pixmap stands in, so its size and alpha can be
    // tested early.
    return m_frames.laterLayer ? m_frames.laterLayer->pixmap() : m_frames.layer;
}

void TransitionOverlay::finish()
{
    if (!m_running) {
        return;
    }
    m_preparing.stop();
    m_animation.stop();
    end();
}

void TransitionOverlay::end()
{
    if (!m_running) {
        return;
    }
    m_running = false;
    m_preparing.stop();
    // Set even when finish() cut the animation short, so progress() reads the end state.
    m_progress = m_progressOf(1.0);
    hide();
    if (m_recycleTo) {
        // exchange leaves the frames empty; give ignores null pixmaps, so an absent layer adds
        // nothing.
        m_recycleTo->give(std::exchange(m_frames.base, QPixmap()));
        m_recycleTo->give(std::exchange(m_frames.layer, QPixmap()));
    }
    m_frames = {};
    Q_EMIT finished();
    // Deferred, since end can run from inside the animation's own finished signal.
    deleteLater();
}

void TransitionOverlay::setProgress(qreal progress)
{
    m_progress = progress;
    update();
}

void TransitionOverlay::paintEvent(QPaintEvent *)
{
    const qreal t = m_progress;
    const QRect layerRect = lerp(m_frames.layerFrom, m_frames.layerTo, t);
    const bool hasLayer = !layerPixmap().isNull();
    // A fading layer at progress 0 is fully transparent and is skipped.
    const bool layerShown = hasLayer && layerRect.intersects(rect()) && !(m_frames.fadeLayer && t <= 0);
    // An opaque layer over the whole overlay hides the base, which is then not drawn; a slide
    // whose layerTo is the area, at t 1, is one case.
    const bool layerCovers = layerShown && layerRect.contains(rect()) && !(m_frames.fadeLayer && t < 1) &&
                             !layerPixmap().hasAlphaChannel();
    // A frame that needs a snapshot still being painted waits for it (a test or the benchmark
    // setting the progress; the running transition only moves once they are complete).
    if ((!layerCovers && m_frames.laterBase) || (layerShown && m_frames.laterLayer)) {
        // An hour's budget completes the snapshot within this paint.
        paintLater(std::chrono::hours(1));
    }
    QPainter p(this);
    if (!layerCovers) {
        // A baseShift of (-120, 0) at t 0.5 moves the base by (-60, 0).
        const QPoint shift(int(std::lround(m_frames.baseShift.x() * t)),
                           int(std::lround(m_frames.baseShift.y() * t)));
        if (m_frames.base.hasAlphaChannel() || !shift.isNull()) {
            // With opaque painting declared, the strip a shifted or translucent base leaves would
            // otherwise show stale pixels.
            p.fillRect(rect(), Qt::black);
        }
        p.drawPixmap(shift, m_frames.base);
        if (m_frames.barrier.alpha() > 0) {
            QColor barrier = m_frames.barrier;
            // A 54 % barrier at t 0.5 is drawn at 27 %.
            barrier.setAlphaF(barrier.alphaF() * std::clamp<qreal>(t, 0, 1));
            p.fillRect(rect(), barrier);
        }
    }
    if (!layerShown) {
        return;
    }
    if (m_frames.edgeShadow && layerRect.left() > 0) {
        // A 16-pixel band left of the layer, from clear to alpha 40, only when that edge is inside
        // the overlay.
        QLinearGradient shadow(layerRect.left() - 16, 0, layerRect.left(), 0);
        shadow.setColorAt(0, QColor(0, 0, 0, 0));
        shadow.setColorAt(1, QColor(0, 0, 0, 40));
        p.fillRect(QRect(layerRect.left() - 16, layerRect.top(), 16, layerRect.height()), shadow);
    }
    if (m_frames.fadeLayer) {
        // Clamped so an easing curve that overshoots never passes full opacity.
        p.setOpacity(std::clamp<qreal>(t, 0, 1));
    }
    p.drawPixmap(layerRect.topLeft(), m_frames.layer);
}

void TransitionOverlay::mousePressEvent(QMouseEvent *event)
{
    // Accepting presses, releases and wheel turns keeps them from reaching the widgets below.
    event->accept();
}

void TransitionOverlay::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}

void TransitionOverlay::wheelEvent(QWheelEvent *event)
{
    event->accept();
}

} // namespace tamsu
