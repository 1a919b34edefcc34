/*
 * Composes showcase card images on worker threads and caches them by card index. setCards resets
 * the cache, increments a generation counter and asks a ThumbnailLoader for each card's photo at
 * the card's device-pixel size; each card is first rendered with its gradient and rendered again
 * once its photo arrives. request starts a QtConcurrent job only when neither a cached face nor a
 * pending job matches the wanted photo state and pixel ratio, and results whose generation or key
 * no longer match are dropped. face() returns what is cached while starting any needed render, and
 * ready() tells whether every card has its final face.
 */
#include "widgets/showcase_card_faces.h"

#include <QFutureWatcher>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtConcurrent/QtConcurrentRun>

#include "ui/theme.h"

namespace tamsu {

namespace {

constexpr qreal cornerRadius = 22;
const QColor pillColor = QColor::fromRgba(0xFF1F1A18);

QPainterPath sparklePath(const QRectF &box)
{
    // Control points sit 0.4 × waist (0.112 of the radius) off the centre along each diagonal,
    // pinching the four arms; a 12-wide box gives r 6 and control points about 0.67 off the
    // centre.
    const QPointF c = box.center();
    const qreal r = box.width() / 2;
    const qreal waist = r * 0.28;
    QPainterPath path;
    path.moveTo(c.x(), c.y() - r);
    path.quadTo(c.x() + waist * 0.4, c.y() - waist * 0.4, c.x() + r, c.y());
    path.quadTo(c.x() + waist * 0.4, c.y() + waist * 0.4, c.x(), c.y() + r);
    path.quadTo(c.x() - waist * 0.4, c.y() + waist * 0.4, c.x() - r, c.y());
    path.quadTo(c.x() - waist * 0.4, c.y() - waist * 0.4, c.x(), c.y() - r);
    return path;
}

QPainterPath heartPath(const QRectF &box)
{
    const qreal w = box.width();
    const qreal h = box.height();
    const qreal x = box.left();
    const qreal y = box.top();
    QPainterPath path;
    // Starts at the bottom point; two mirrored cubics meet at the dip 28% down, their control
    // points reaching just outside the box (−5% and 105%) to round the lobes.
    path.moveTo(x + w / 2, y + h * 0.92);
    path.cubicTo(x - w * 0.05, y + h * 0.55, x + w * 0.05, y + h * 0.02, x + w / 2, y + h * 0.28);
    path.cubicTo(x + w * 0.95, y + h * 0.02, x + w * 1.05, y + h * 0.55, x + w / 2, y + h * 0.92);
    return path;
}

// The card itself at (0, 0), 240 by 300: image or gradient, grid, glow, label, heart and handle.
void paintCardFace(QPainter &p, const ShowcaseCard &data, const QImage *photo)
{
    const QRectF card(QPointF(0, 0), QSizeF(kShowcaseCardSize));
    QPainterPath outline;
    outline.addRoundedRect(card, cornerRadius, cornerRadius);
    p.save();
    // Clipping to the rounded outline keeps the photo, grid and glow inside the card's corners.
    p.setClipPath(outline);

    if (photo) {
        p.drawImage(card, *photo);
    } else {
        QLinearGradient gradient(card.topLeft(), card.bottomRight());
        gradient.setColorAt(0, data.colors[0]);
        gradient.setColorAt(1, data.colors[1]);
        p.fillRect(card, gradient);
    }

    // Grid lines every 14 units, white at 7% opacity (alpha 18).
    QPen grid(QColor(255, 255, 255, qRound(255 * 0.07)), 0.6);
    p.setPen(grid);
    for (int x = 0; x < card.width(); x += 14) {
        p.drawLine(QPointF(x, 0), QPointF(x, card.height()));
    }
    for (int y = 0; y < card.height(); y += 14) {
        p.drawLine(QPointF(0, y), QPointF(card.width(), y));
    }

    // The glow centre sits 35% of the half-height below the middle: on the 300-high card, 150 +
    // 52.5 = 202.5.
    const QPointF glowCentre(card.width() / 2, card.height() / 2 + 0.35 * card.height() / 2);
    QRadialGradient glow(glowCentre, 85);
    glow.setColorAt(0, QColor(255, 255, 255, qRound(255 * 0.18)));
    glow.setColorAt(1, QColor(255, 255, 255, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(glowCentre, 85, 85);

    // The label pill.
    const QFont font = Theme::font(12, QFont::DemiBold);
    p.setFont(font);
    const QFontMetricsF metrics(font);
    // Text width is capped at the card width minus 28 for the pill's outer margins and 40 for its
    // own insets and sparkle; a 240-wide card allows 172.
    const qreal textWidth = std::min(metrics.horizontalAdvance(data.label), card.width() - 28 - 40);
    // Pill width: 10 left inset, 12 for the sparkle, 6 gap, the text, 12 right inset.
    const QRectF pill(14, 14, 10 + 12 + 6 + textWidth + 12, 28);
    p.setBrush(pillColor);
    p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    p.setBrush(QColor::fromRgba(0xFFFFC107));
    p.drawPath(sparklePath(QRectF(pill.left() + 10, pill.center().y() - 6, 12, 12)));
    p.setPen(Qt::white);
    p.drawText(QRectF(pill.left() + 28, pill.top(), textWidth, pill.height()),
               Qt::AlignVCenter | Qt::AlignLeft, metrics.elidedText(data.label, Qt::ElideRight, textWidth));

    // The heart chip.
    const QRectF chip(card.width() - 14 - 40, card.height() - 14 - 40, 40, 40);
    // The chip is 40 wide and 14 in from the bottom-right corner; its shadow is painted first so
    // the white disc covers the shadow's middle.
    paintBoxShadows(p, chip, 20, {BoxShadow{QColor(0, 0, 0, 31), QPointF(0, 3), 8, 0}});
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(chip);
    QPen heart(pillColor, 1.8);
    heart.setJoinStyle(Qt::RoundJoin);
    p.setPen(heart);
    p.setBrush(Qt::NoBrush);
    p.drawPath(heartPath(QRectF(chip.center().x() - 9, chip.center().y() - 8, 18, 17)));

    // The handle.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, qRound(255 * 0.18)));
    // A 36×4 bar centred horizontally, 4 above the bottom edge.
    p.drawRoundedRect(QRectF(card.width() / 2 - 18, card.height() - 4 - 4, 36, 4), 2, 2);
    // Restoring also removes the clip to the card outline.
    p.restore();
}

} // namespace

QList<BoxShadow> showcaseCardShadow(const QColor &darker)
{
    QColor color = darker;
    // The shadow takes the given colour at 35% opacity, offset 14 downwards.
    color.setAlphaF(0.35f);
    return {BoxShadow{color, QPointF(0, 14), 28, 0}};
}

ShowcaseCardFaces::ShowcaseCardFaces(std::function<qreal()> devicePixelRatio, QObject *parent)
    : QObject(parent)
    , m_devicePixelRatio(std::move(devicePixelRatio))
    , m_images(ThumbnailLoader::Fit::fill, 32LL * 1024 * 1024)
{
    // Each finished thumbnail re-requests the cards that use that path; the reported size is not
    // used.
    connect(&m_images, &ThumbnailLoader::ready, this,
            [this](const QString &path, const QSize &) { onImageReady(path); });
}

ShowcaseCardFaces::~ShowcaseCardFaces() = default;

QSize ShowcaseCardFaces::cardPixelSize() const
{
    // Card size in device pixels, e.g. 240×300 at ratio 1.5 gives 360×450; photos are requested
    // and looked up at this size, so after a ratio change earlier thumbnails are not found.
    return (QSizeF(kShowcaseCardSize) * m_devicePixelRatio()).toSize();
}

void ShowcaseCardFaces::setCards(const QList<ShowcaseCard> &cards)
{
    m_cards = cards;
    m_faces.clear();
    m_jobs.clear();
    // A new generation makes jobs still running for the previous card list discard their results.
    ++m_generation;
    for (int i = 0; i < m_cards.size(); ++i) {
        // The gradient face is requested before the photo, so every card can be shown before its
        // thumbnail loads.
        request(i);
        if (m_cards.at(i).imagePath) {
            m_images.request(*m_cards.at(i).imagePath, cardPixelSize());
        }
    }
}

void ShowcaseCardFaces::onImageReady(const QString &path)
{
    for (int i = 0; i < m_cards.size(); ++i) {
        // Several cards may share a path; each of them is refreshed.
        if (m_cards.at(i).imagePath == path) {
            request(i);
        }
    }
}

// Static and working only on its arguments, so it can run on a worker thread. The image grows by
// the shadow extent on each side, the card is drawn offset by the top-left extent, and the
// returned origin tells the caller where the card sits inside the image.
ShowcaseCardFaces::Face ShowcaseCardFaces::render(const ShowcaseCard &data, const QImage &photo, qreal dpr)
{
    const QList<BoxShadow> shadows = showcaseCardShadow(data.colors[1]);
    const QMarginsF extent = shadowExtent(shadows);
    const QSizeF logical = QSizeF(kShowcaseCardSize).grownBy(extent);
    QImage image((logical * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    paintBoxShadows(p, QRectF(QPointF(extent.left(), extent.top()), QSizeF(kShowcaseCardSize)), cornerRadius,
                    shadows);
    p.translate(extent.left(), extent.top());
    // A null photo falls back to the gradient.
    paintCardFace(p, data, photo.isNull() ? nullptr : &photo);
    p.end();
    return Face{image, QPointF(extent.left(), extent.top()), !photo.isNull()};
}

const ShowcaseCardFaces::Face *ShowcaseCardFaces::face(int index)
{
    // Asking for a face also starts a new render when the cached one is stale, so the caller may
    // get the old face now and faceReady later.
    request(index);
    const auto found = m_faces.constFind(index);
    return found == m_faces.constEnd() ? nullptr : &*found;
}

void ShowcaseCardFaces::request(int index)
{
    const ShowcaseCard &data = m_cards.at(index);
    QImage photo;
    // A missing or failed thumbnail leaves photo null, so the card keeps its gradient face.
    if (data.imagePath) {
        const ThumbnailLoader::Result *result = m_images.find(*data.imagePath, cardPixelSize());
        if (result && !result->failed()) {
            photo = result->image;
        }
    }
    const qreal dpr = m_devicePixelRatio();
    const FaceKey wanted{!photo.isNull(), dpr};
    const auto shown = m_faces.constFind(index);
    // A cached face that already matches photo presence and pixel ratio needs no work.
    if (shown != m_faces.constEnd() && shown->withPhoto == wanted.withPhoto &&
        qFuzzyCompare(shown->image.devicePixelRatio(), dpr)) {
        return;
    }
    // An identical job still running is not started twice; a different key overwrites the pending
    // entry, so the earlier job's result will be discarded.
    if (const auto job = m_jobs.constFind(index); job != m_jobs.constEnd() && *job == wanted) {
        return;
    }
    m_jobs.insert(index, wanted);
    // Composing a card (shadow, grid, glow, label) takes longer than a frame on a slow machine,
    // so it happens on a worker; the deck shows each card once its face is ready.
    auto *watcher = new QFutureWatcher<Face>(this);
    const int generation = m_generation;
    connect(watcher, &QFutureWatcher<Face>::finished, this, [this, watcher, index, wanted, generation] {
        watcher->deleteLater();
        // A face asked for later (the image arrived meanwhile) replaces this one.
        const auto job = m_jobs.constFind(index);
        // Results from an earlier setCards call or from a superseded key change nothing.
        if (generation != m_generation || job == m_jobs.constEnd() || !(*job == wanted)) {
            return;
        }
        m_jobs.remove(index);
        m_faces.insert(index, watcher->result());
        Q_EMIT faceReady();
    });
    // data, photo and dpr are copied into the job, so the worker never reads m_cards.
    watcher->setFuture(QtConcurrent::run(&ShowcaseCardFaces::render, data, photo, dpr));
}

bool ShowcaseCardFaces::ready() const
{
    // Any pending render means the faces are not final yet.
    if (!m_jobs.isEmpty()) {
        return false;
    }
    for (int i = 0; i < m_cards.size(); ++i) {
        const auto found = m_faces.constFind(i);
        if (found == m_faces.constEnd()) {
            return false;
        }
        const std::optional<QString> &path = m_cards.at(i).imagePath;
        if (path) {
            const ThumbnailLoader::Result *result = m_images.find(*path, cardPixelSize());
            // A face with a photo is final only when the thumbnail loaded, and a gradient face
            // only when it failed; no result yet means still waiting.
            if (!result || result->failed() == found->withPhoto) {
                return false;
            }
        }
    }
    return true;
}

} // namespace tamsu
