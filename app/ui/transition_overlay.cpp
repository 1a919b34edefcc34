#include "ui/transition_overlay.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tamsu {

namespace {

QRect lerp(const QRect &a, const QRect &b, qreal t)
{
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
    m_progress = m_progressOf(0.0);
}

void TransitionOverlay::start()
{
    m_running = true;
    show();
    raise();
    m_animation.start();
}

void TransitionOverlay::finish()
{
    if (!m_running) {
        return;
    }
    m_animation.stop();
    end();
}

void TransitionOverlay::end()
{
    if (!m_running) {
        return;
    }
    m_running = false;
    m_progress = m_progressOf(1.0);
    hide();
    Q_EMIT finished();
    deleteLater();
}

void TransitionOverlay::setProgress(qreal progress)
{
    m_progress = progress;
    update();
}

void TransitionOverlay::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const qreal t = m_progress;
    const QRect layerRect = lerp(m_frames.layerFrom, m_frames.layerTo, t);
    const bool layerCovers =
        !m_frames.fadeLayer && layerRect.contains(rect()) && !m_frames.layer.hasAlphaChannel();
    if (!layerCovers) {
        const QPoint shift(int(std::lround(m_frames.baseShift.x() * t)),
                           int(std::lround(m_frames.baseShift.y() * t)));
        if (m_frames.base.hasAlphaChannel() || !shift.isNull()) {
            p.fillRect(rect(), Qt::black);
        }
        p.drawPixmap(shift, m_frames.base);
        if (m_frames.barrier.alpha() > 0) {
            QColor barrier = m_frames.barrier;
            barrier.setAlphaF(barrier.alphaF() * std::clamp<qreal>(t, 0, 1));
            p.fillRect(rect(), barrier);
        }
    }
    if (m_frames.layer.isNull()) {
        return;
    }
    if (m_frames.edgeShadow && layerRect.left() > 0) {
        QLinearGradient shadow(layerRect.left() - 16, 0, layerRect.left(), 0);
        shadow.setColorAt(0, QColor(0, 0, 0, 0));
        shadow.setColorAt(1, QColor(0, 0, 0, 40));
        p.fillRect(QRect(layerRect.left() - 16, layerRect.top(), 16, layerRect.height()), shadow);
    }
    if (m_frames.fadeLayer) {
        p.setOpacity(std::clamp<qreal>(t, 0, 1));
    }
    p.drawPixmap(layerRect.topLeft(), m_frames.layer);
}

void TransitionOverlay::mousePressEvent(QMouseEvent *event)
{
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
