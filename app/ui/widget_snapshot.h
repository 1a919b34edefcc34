#pragma once

#include <QColor>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace tamsu {

// Keeps the pixmaps of finished snapshots for the next ones. A fresh window-sized pixmap costs
// far more to get than to paint: the system maps and clears every page of it on first touch
// (tens of milliseconds on a virtual machine), and every transition needs two.
class PixmapPool {
public:
    // A pixmap of that size and kind that nobody else holds (its content is left over), or a new one.
    QPixmap take(QSize devicePixels, qreal dpr, bool alpha);
    // Hands a pixmap back once its holder is done with it.
    void give(QPixmap pixmap);

private:
    static constexpr std::size_t kKept = 4;
    std::vector<QPixmap> m_pixmaps;
};

// What the window shows within an area, copied from the window's last painted frame instead of
// painting the widgets again: the cheap snapshot of a page that is on screen. Paints that are
// still pending are done first, so the copy is what the next frame would show. Widgets drawn
// outside the window's own frame (OpenGL and Qt Quick widgets, such as a web view) are grabbed
// one by one and put in place. Nothing when the window has no frame to copy (not shown, not
// exposed, or a platform whose frame cannot be read); the caller then paints the widgets.
std::optional<QPixmap> copyShownArea(QWidget *area, PixmapPool &pool);

// Paints the part `area` (in the coordinates of the widgets' parent) of sibling widgets, in the
// given order, into a pixmap of their parent's size.
void paintWidgetsInto(QPixmap &target, const QList<QPointer<QWidget>> &widgets, const QRect &area);

// A snapshot of widgets painted a horizontal slice at a time, so that painting a heavy page
// never holds the UI thread longer than the budget of one step. The widgets are children of the
// area, painted in the given order over the background; one that is deleted meanwhile is left
// out of the slices that follow.
class SlicedSnapshot {
public:
    SlicedSnapshot(const QWidget *area, const QList<QWidget *> &widgets, const QColor &background,
                   PixmapPool &pool);

    // Paints slices until the budget is spent or the snapshot is complete; true when complete.
    bool paintSlices(std::chrono::nanoseconds budget);
    bool isComplete() const { return m_nextRow >= m_height; }
    // The snapshot, complete or not.
    const QPixmap &pixmap() const { return m_pixmap; }

private:
    QPixmap m_pixmap;
    QList<QPointer<QWidget>> m_widgets;
    int m_width = 0;
    int m_height = 0;
    int m_nextRow = 0;
    // Learned from the slices painted so far, so that the next one fits the budget.
    qint64 m_nanosPerRow = 0;
};

} // namespace tamsu
