#pragma once

#include <QColor>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>

#include "ui/widget_snapshot.h"

namespace tamsu {

// What one transition shows, as snapshots taken once.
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
    // Base or layer painted after the start, a slice per step, in place of the pixmap above: a
    // heavy page then never holds a frame up. It must not be seen at the starting progress; the
    // transition starts moving once it is complete.
    std::shared_ptr<SlicedSnapshot> laterBase;
    std::shared_ptr<SlicedSnapshot> laterLayer;
};

// Paints a transition between two states of an area from snapshots, so that no widget is laid
// out or painted while it runs: each frame is two image draws. A snapshot painted later is
// completed first, in slices between the event loop's other work, while the overlay shows the
// starting frame. It covers the area it is put over, swallows pointer input while it runs, and
// deletes itself when it ends.
class TransitionOverlay : public QWidget {
    Q_OBJECT
public:
    // progressOf maps the elapsed fraction (0 to 1) to the layer's progress (0 absent, 1 in place).
    TransitionOverlay(QWidget *area, TransitionFrames frames, std::chrono::milliseconds duration,
                      std::function<qreal(qreal)> progressOf);

    // Where the snapshots go when the transition ends, for the next one to reuse.
    void setRecycling(std::shared_ptr<PixmapPool> pool) { m_recycleTo = std::move(pool); }
    void start();
    // Jumps to the end (the overlay then goes away).
    void finish();
    bool isRunning() const { return m_running; }
    // Running, and still painting a snapshot before it moves.
    bool isPreparing() const { return m_preparing.isActive(); }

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
    void prepareStep();
    // Paints the later snapshots for up to the budget; true when none is left.
    bool paintLater(std::chrono::nanoseconds budget);
    const QPixmap &layerPixmap() const;

    // The longest step of painting a later snapshot: half a frame, so the loop still breathes.
    static constexpr std::chrono::milliseconds kStepBudget{8};

    TransitionFrames m_frames;
    QVariantAnimation m_animation;
    QTimer m_preparing;
    std::shared_ptr<PixmapPool> m_recycleTo;
    std::function<qreal(qreal)> m_progressOf;
    qreal m_progress = 0;
    bool m_running = false;
};

} // namespace tamsu
