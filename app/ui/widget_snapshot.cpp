/*
 * Supplies the pixmaps transitions show. PixmapPool reuses up to four pixmaps of matching size and
 * alpha. copyShownArea flushes pending updates, copies the area out of the window's backing store
 * and draws OpenGL and Quick widgets over it. paintWidgetsInto renders one rectangle of sibling
 * widgets; SlicedSnapshot calls it band by band, sizing each band from the measured time per row,
 * so a paintSlices call stays near its budget.
 */
#include "ui/widget_snapshot.h"

#include <QBackingStore>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QWindow>

#include <algorithm>

namespace tamsu {

namespace {

// Widgets whose content the window's frame does not hold: the window composes their own
// images over it.
bool drawnOutsideTheFrame(const QWidget *w)
{
    // Matched by class name, so subclasses of either count as well.
    return w->inherits("QOpenGLWidget") || w->inherits("QQuickWidget");
}

std::optional<QImage> shownFrame(QWidget *window)
{
    QBackingStore *store = window->backingStore();
    QPaintDevice *device = store ? store->paintDevice() : nullptr;
    if (!device) {
        return std::nullopt;
    }
    // Only an image or pixmap backing store can be read; any other device gives nothing and the
    // caller paints instead.
    if (device->devType() == QInternal::Image) {
        return *static_cast<QImage *>(device);
    }
    if (device->devType() == QInternal::Pixmap) {
        return static_cast<QPixmap *>(device)->toImage();
    }
    return std::nullopt;
}

} // namespace

QPixmap PixmapPool::take(QSize devicePixels, qreal dpr, bool alpha)
{
    for (auto it = m_pixmaps.begin(); it != m_pixmaps.end(); ++it) {
        // A detached pixmap shares its data with no other QPixmap, so a picture still shown
        // elsewhere is never painted over.
        if (it->size() == devicePixels && it->hasAlphaChannel() == alpha && it->isDetached()) {
            QPixmap pixmap = std::move(*it);
            m_pixmaps.erase(it);
            pixmap.setDevicePixelRatio(dpr);
            return pixmap;
        }
    }
    QPixmap pixmap(devicePixels);
    // The kind of pixmap follows its first fill.
    pixmap.fill(alpha ? QColor(Qt::transparent) : QColor(Qt::black));
    pixmap.setDevicePixelRatio(dpr);
    return pixmap;
}

void PixmapPool::give(QPixmap pixmap)
{
    if (pixmap.isNull()) {
        return;
    }
    // At four kept the oldest is dropped first, so the pool never holds more than four.
    if (m_pixmaps.size() >= kKept) {
        m_pixmaps.erase(m_pixmaps.begin());
    }
    m_pixmaps.push_back(std::move(pixmap));
}

std::optional<QPixmap> copyShownArea(QWidget *area, PixmapPool &pool)
{
    QWidget *window = area->window();
    QWindow *handle = window->windowHandle();
    // There is no frame to copy for a hidden or empty area or a window not exposed.
    if (!area->isVisible() || area->size().isEmpty() || !handle || !handle->isExposed()) {
        return std::nullopt;
    }
    // Paints still waiting for the next frame go into it now.
    QCoreApplication::sendPostedEvents(window, QEvent::UpdateRequest);
    QCoreApplication::sendPostedEvents(handle, QEvent::UpdateRequest);
    const std::optional<QImage> frame = shownFrame(window);
    if (!frame) {
        return std::nullopt;
    }
    const qreal dpr = window->devicePixelRatioF();
    const QRect logical(area->mapTo(window, QPoint(0, 0)), area->size());
    // A logical (10, 20, 300×200) at ratio 1.5 becomes device (15, 30, 450×300).
    const QRect device((QPointF(logical.topLeft()) * dpr).toPoint(), (QSizeF(logical.size()) * dpr).toSize());
    // A rectangle reaching past the frame, as after a resize not yet painted, gives nothing.
    if (!frame->rect().contains(device)) {
        return std::nullopt;
    }
    // The window's frame is opaque; an opaque picture also lets a transition skip what it covers.
    QPixmap copy = pool.take(device.size(), dpr, false);
    QPainter painter(&copy);
    // Source copies pixels as they are instead of blending over what the pooled pixmap held.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // The target is in logical units because the copy carries the ratio; the source is in device
    // pixels.
    painter.drawImage(QRectF(QPointF(0, 0), QSizeF(logical.size())), *frame, device);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    for (QWidget *child : area->findChildren<QWidget *>()) {
        if (!child->isVisible() || !drawnOutsideTheFrame(child)) {
            continue;
        }
        // Only where the widget is not covered by widgets stacked above it.
        const QPoint at = child->mapTo(area, QPoint(0, 0));
        painter.save();
        // The visible region is in the child's coordinates, moved here into the area's.
        painter.setClipRegion(child->visibleRegion().translated(at));
        painter.drawPixmap(at, child->grab());
        painter.restore();
    }
    painter.end();
    return copy;
}

void paintWidgetsInto(QPixmap &target, const QList<QPointer<QWidget>> &widgets, const QRect &area)
{
    for (const QPointer<QWidget> &w : widgets) {
        // A widget deleted since the list was made is null here and skipped.
        if (!w) {
            continue;
        }
        // The area moves into the widget's own coordinates and is clipped to it: rows 16 to 31
        // with the widget at y 10 give its rows 6 to 21.
        const QRect source = area.translated(-w->pos()) & w->rect();
        if (!source.isEmpty()) {
            // The target is the parent's size, so the offset goes back to the parent's
            // coordinates.
            w->render(&target, source.topLeft() + w->pos(), QRegion(source),
                      QWidget::DrawWindowBackground | QWidget::DrawChildren);
        }
    }
}

SlicedSnapshot::SlicedSnapshot(const QWidget *area, const QList<QWidget *> &widgets, const QColor &background,
                               PixmapPool &pool)
    : m_width(area->width())
    , m_height(area->height())
{
    const qreal dpr = area->devicePixelRatioF();
    // Only a translucent background gets an alpha pixmap; an opaque one lets the overlay treat the
    // layer as covering.
    m_pixmap = pool.take((QSizeF(area->size()) * dpr).toSize(), dpr, background.alpha() < 255);
    // Pooled pixmaps keep old content, so the fill is needed before any slice.
    m_pixmap.fill(background);
    for (QWidget *w : widgets) {
        m_widgets.append(w);
    }
}

bool SlicedSnapshot::paintSlices(std::chrono::nanoseconds budget)
{
    QElapsedTimer clock;
    clock.start();
    bool first = true;
    while (!isComplete()) {
        const qint64 left = budget.count() - clock.nsecsElapsed();
        // Until a slice has shown the cost of a row, slices are small.
        int rows = m_nanosPerRow > 0 ? int(std::min<qint64>(left / m_nanosPerRow, m_height)) : 16;
        // The first slice is always painted, even past the budget, so every call makes progress.
        if (rows < 1 && !first) {
            break;
        }
        // At least one row and never past the last row left.
        rows = std::clamp(rows, 1, m_height - m_nextRow);
        first = false;
        const qint64 before = clock.nsecsElapsed();
        paintWidgetsInto(m_pixmap, m_widgets, QRect(0, m_nextRow, m_width, rows));
        m_nextRow += rows;
        // At least 1 ns, so the next division by the cost per row never divides by zero.
        const qint64 perRow = std::max<qint64>(1, (clock.nsecsElapsed() - before) / rows);
        // Rows differ in cost; an average of the slices so far guesses the next one.
        m_nanosPerRow = m_nanosPerRow > 0 ? (m_nanosPerRow + perRow) / 2 : perRow;
    }
    return isComplete();
}

} // namespace tamsu
