#pragma once

#include <QColor>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QVariantAnimation>
#include <QWidget>

#include <chrono>
#include <functional>

namespace tamsu {

// What one transition shows, as snapshots taken once when it starts.
struct TransitionFrames {
    // What lies below the moving layer, covering the whole area.
    QPixmap base;
    // Where the base has moved to at full progress (the slide's parallax); it moves linearly.
    QPoint baseShift;
    // Drawn over the base with its alpha scaled by the progress (a dimming barrier or scrim).
    QColor barrier = Qt::transparent;
    // The entering layer and where it sits at progress 0 and 1.
    QPixmap layer;
    QRect layerFrom;
    QRect layerTo;
    // The layer's opacity follows the progress (a fade) instead of staying opaque.
    bool fadeLayer = false;
    // A soft shadow along the layer's leading edge (the slide).
    bool edgeShadow = false;
};

// Paints a transition between two states of an area from snapshots, so that no widget is laid
// out or painted while it runs: each frame is two image draws. It covers the area it is put over,
// swallows pointer input while it runs, and deletes itself when it ends.
class TransitionOverlay : public QWidget {
    Q_OBJECT
public:
    // progressOf maps the elapsed fraction (0 to 1) to the layer's progress (0 absent, 1 in place).
    TransitionOverlay(QWidget *area, TransitionFrames frames, std::chrono::milliseconds duration,
                      std::function<qreal(qreal)> progressOf);

    void start();
    // Jumps to the end (the overlay then goes away).
    void finish();
    bool isRunning() const { return m_running; }

    qreal progress() const { return m_progress; }
    // Sets the painted progress directly; the benchmark drives frames with it.
    void setProgress(qreal progress);

Q_SIGNALS:
    void finished();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void end();

    TransitionFrames m_frames;
    QVariantAnimation m_animation;
    std::function<qreal(qreal)> m_progressOf;
    qreal m_progress = 0;
    bool m_running = false;
};

} // namespace tamsu
