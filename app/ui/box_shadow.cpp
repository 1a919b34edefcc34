/*
 * Renders soft shadows of rounded boxes by drawing the spread shape into an alpha mask, blurring
 * it with three box-blur passes that approximate a Gaussian, and tinting it with the shadow
 * colour. paintBoxShadows caches each tinted image under a key of size, radius, sigma and colour,
 * so repeated paints reuse it. DropShadow is a sibling widget that records itself in a property on
 * its target and filters the target's geometry, visibility and parent events. On each one it
 * re-places itself just under the target, enlarged by shadowExtent, and its paintEvent calls
 * paintBoxShadows with the target's rectangle in its own coordinates.
 */
#include "ui/box_shadow.h"

#include <QCache>
#include <QEvent>
#include <QImage>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tamsu {

namespace {

// Three box blurs in a row approximate a Gaussian closely; each pass costs the same whatever the
// radius, which keeps large soft shadows cheap to build.
std::vector<int> boxSizesForGauss(qreal sigma, int passes)
{
    // The ideal box width comes from the variance sigma^2 = n(w^2 - 1)/12; it is rounded down to
    // an odd size, m passes use it and the rest use the next odd size, so the summed variance
    // matches. For sigma 2 and 3 passes: ideal sqrt(17) is 4.12, lower 3, upper 5, m = round(-24 /
    // -16) = 2, giving sizes 3, 3, 5.
    const qreal ideal = std::sqrt((12.0 * sigma * sigma / passes) + 1.0);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0) {
        --lower;
    }
    const int upper = lower + 2;
    const qreal m =
        std::round((12.0 * sigma * sigma - passes * lower * lower - 4.0 * passes * lower - 3.0 * passes) /
                   (-4.0 * lower - 4.0));
    std::vector<int> sizes;
    for (int i = 0; i < passes; ++i) {
        sizes.push_back(i < m ? lower : upper);
    }
    return sizes;
}

// One running-sum pass along rows (stride 1) or columns (stride = width) of a float plane.
void boxBlurPass(std::vector<float> &src, std::vector<float> &dst, int width, int height, int radius,
                 bool horizontal)
{
    // A zero radius copies the plane unchanged.
    if (radius <= 0) {
        dst = src;
        return;
    }
    const int lines = horizontal ? height : width;
    const int length = horizontal ? width : height;
    const int step = horizontal ? 1 : width;
    const float scale = 1.0f / float(2 * radius + 1);
    for (int line = 0; line < lines; ++line) {
        const int start = horizontal ? line * width : line;
        float sum = 0;
        // Outside the plane counts as transparent.
        for (int k = -radius; k <= radius; ++k) {
            if (k >= 0 && k < length) {
                sum += src[start + k * step];
            }
        }
        // Writes the average around i, then slides the window by dropping sample i - radius and
        // adding i + radius + 1, so each line costs the same whatever the radius.
        for (int i = 0; i < length; ++i) {
            dst[start + i * step] = sum * scale;
            const int out = i - radius;
            const int in = i + radius + 1;
            if (out >= 0) {
                sum -= src[start + out * step];
            }
            if (in < length) {
                sum += src[start + in * step];
            }
        }
    }
}

QImage blurredShape(QSize boxSize, qreal radius, qreal sigma, const QColor &color, int margin)
{
    // The image is margin pixels larger on each side so the blur's tail stays inside it.
    const int width = boxSize.width() + 2 * margin;
    const int height = boxSize.height() + 2 * margin;
    QImage shape(width, height, QImage::Format_Alpha8);
    shape.fill(0);
    {
        QPainter p(&shape);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawRoundedRect(QRectF(margin, margin, boxSize.width(), boxSize.height()), radius, radius);
    }
    std::vector<float> a(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
        const uchar *line = shape.constScanLine(y);
        for (int x = 0; x < width; ++x) {
            // Coverage is normalised to 0..1 so the passes work on fractions.
            a[size_t(y) * width + x] = line[x] / 255.0f;
        }
    }
    if (sigma > 0) {
        std::vector<float> b(a.size());
        // Each box size runs once along rows (a into b) and once along columns (b back into a), so
        // after the loop the result is in a.
        for (int size : boxSizesForGauss(sigma, 3)) {
            const int r = (size - 1) / 2;
            boxBlurPass(a, b, width, height, r, true);
            boxBlurPass(b, a, width, height, r, false);
        }
    }
    QImage out(width, height, QImage::Format_ARGB32_Premultiplied);
    const qreal alpha = color.alphaF();
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const float coverage = std::clamp(a[size_t(y) * width + x], 0.0f, 1.0f);
            // The output is premultiplied, so each colour channel is scaled by this alpha;
            // coverage 0.5 with a colour of alpha 0.4 gives a pixel alpha of 51.
            const int pa = int(std::lround(coverage * alpha * 255.0));
            line[x] = qRgba(color.red() * pa / 255, color.green() * pa / 255, color.blue() * pa / 255, pa);
        }
    }
    return out;
}

int blurMargin(qreal sigma)
{
    // Three sigma plus one pixel covers the visible tail of the Gaussian; sigma 2 gives a margin
    // of 7.
    return int(std::ceil(3.0 * sigma)) + 1;
}

} // namespace

qreal BoxShadow::sigma() const
{
    // A blurRadius of 10 gives a sigma of about 6.27; zero or negative blur means a sharp shadow.
    return blurRadius > 0 ? blurRadius * 0.57735 + 0.5 : 0.0;
}

QMarginsF shadowExtent(const QList<BoxShadow> &shadows)
{
    QMarginsF extent;
    for (const BoxShadow &s : shadows) {
        // Each side keeps the largest reach over all shadows, shifted by the offset: reach 10 with
        // offset (0, 4) extends 6 above and 14 below. The extent starts at zero, so no side goes
        // negative.
        const qreal reach = blurMargin(s.sigma()) + s.spreadRadius;
        extent.setLeft(std::max(extent.left(), reach - s.offset.x()));
        extent.setRight(std::max(extent.right(), reach + s.offset.x()));
        extent.setTop(std::max(extent.top(), reach - s.offset.y()));
        extent.setBottom(std::max(extent.bottom(), reach + s.offset.y()));
    }
    return extent;
}

void paintBoxShadows(QPainter &painter, const QRectF &box, qreal cornerRadius,
                     const QList<BoxShadow> &shadows)
{
    // Cards are also composed on worker threads, so the cache is shared under a lock; a shape is
    // blurred outside it.
    static QMutex mutex;
    // The cost is counted in pixels, so the cap of about 16.8 million pixels at four bytes each is
    // 64 MB.
    static QCache<QString, QImage> cache(64 * 1024 * 1024 / 4);
    for (const BoxShadow &s : shadows) {
        if (s.color.alpha() == 0) {
            continue;
        }
        const QRectF spread = box.adjusted(-s.spreadRadius, -s.spreadRadius, s.spreadRadius, s.spreadRadius);
        const QSize size = spread.size().toSize();
        // A negative spread larger than half the box leaves an empty size and nothing to draw.
        if (size.isEmpty()) {
            continue;
        }
        // The corner radius grows with the spread but never goes below zero.
        const qreal radius = std::max<qreal>(0, cornerRadius + s.spreadRadius);
        const qreal sigma = s.sigma();
        const int margin = blurMargin(sigma);
        // The offset is not in the key: one image serves every offset and is placed at draw time.
        const QString key = QStringLiteral("%1x%2 r%3 s%4 c%5")
                                .arg(size.width())
                                .arg(size.height())
                                .arg(radius)
                                .arg(sigma)
                                .arg(s.color.rgba(), 8, 16);
        QImage image;
        {
            const QMutexLocker lock(&mutex);
            if (const QImage *cached = cache.object(key)) {
                image = *cached;
            }
        }
        // Two threads can miss together and both blur; the later insert replaces the earlier image
        // under the same key.
        if (image.isNull()) {
            image = blurredShape(size, radius, sigma, s.color, margin);
            // QImage shares its data, so the cache keeps this one without a copy.
            const QMutexLocker lock(&mutex);
            cache.insert(key, new QImage(image), image.width() * image.height());
        }
        // The image includes the margin, so its top-left sits margin pixels above and to the left
        // of the offset spread box.
        painter.drawImage(spread.topLeft() + s.offset - QPointF(margin, margin), image);
    }
}

namespace {

const char *const shadowProperty = "tamsuDropShadow";

} // namespace

// Parented to the target's parent so both share coordinates; the shadow is deleted after its
// target is destroyed.
DropShadow::DropShadow(QWidget *target, const QList<BoxShadow> &shadows, qreal cornerRadius)
    : QWidget(target->parentWidget())
    , m_target(target)
    , m_shadows(shadows)
    , m_cornerRadius(cornerRadius)
{
    // Mouse events pass through to the widgets beneath, and the shadow never takes focus.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    // This property is what of() reads to find the shadow from its target.
    target->setProperty(shadowProperty, QVariant::fromValue<QObject *>(this));
    target->installEventFilter(this);
    connect(target, &QObject::destroyed, this, &QObject::deleteLater);
    follow();
}

DropShadow *DropShadow::of(const QWidget *target)
{
    return target ? qobject_cast<DropShadow *>(target->property(shadowProperty).value<QObject *>()) : nullptr;
}

void DropShadow::setShadows(const QList<BoxShadow> &shadows)
{
    // Unchanged shadows skip the relayout and the repaint.
    if (m_shadows == shadows) {
        return;
    }
    m_shadows = shadows;
    // The extent, and so the geometry, can change with the shadows.
    follow();
    update();
}

void DropShadow::setCornerRadius(qreal radius)
{
    // The corner radius does not enter shadowExtent, so only a repaint is needed.
    m_cornerRadius = radius;
    update();
}

void DropShadow::follow()
{
    if (!m_target) {
        return;
    }
    QWidget *parent = m_target->parentWidget();
    if (parentWidget() != parent) {
        // Without a parent a widget would be a window of its own: wait until the target has one.
        setParent(parent);
    }
    if (!parent) {
        hide();
        return;
    }
    // The target's geometry grown by the shadows' extent on each side.
    setGeometry(m_target->geometry().marginsAdded(shadowExtent(m_shadows).toMargins()));
    setVisible(m_target->isVisibleTo(parent));
    // Placed just under the target in its siblings' stacking order, so the shadow never covers it.
    stackUnder(m_target);
}

bool DropShadow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_target) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        // ParentChange moves the shadow to the new parent; ZOrderChange puts it back under the
        // target after the target is raised or lowered.
        case QEvent::ParentChange:
        case QEvent::ZOrderChange:
            follow();
            break;
        default:
            break;
        }
    }
    // The target's events are only observed, never consumed.
    return QWidget::eventFilter(watched, event);
}

void DropShadow::paintEvent(QPaintEvent *)
{
    if (!m_target) {
        return;
    }
    QPainter p(this);
    // The target's rectangle in this widget's coordinates, inset by the extent that follow()
    // added.
    const QRectF box(m_target->geometry().translated(-geometry().topLeft()));
    paintBoxShadows(p, box, m_cornerRadius, m_shadows);
}

} // namespace tamsu
