#include "widgets/showcase_card_stack.h"

#include <QDateTime>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRadialGradient>
#include <QRegularExpression>
#include <QWheelEvent>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <cmath>
#include <numbers>

#include "ui/box_shadow.h"
#include "ui/responsive.h"
#include "ui/theme.h"
#include "utils/image_folder.h"
#include "widgets/curves.h"
#include "widgets/spinner.h"

namespace tamsu {

namespace {

constexpr qreal cornerRadius = 22;
constexpr qreal viewportFraction = 0.5;
constexpr int pagesPerCard = 2000;
const QColor pillColor = QColor::fromRgba(0xFF1F1A18);

// The folder's images, newest first; any failure reads as an empty folder.
QStringList scanTamsuFolder(const std::optional<QString> &folder)
{
    QStringList paths;
    if (!folder || !QFileInfo(*folder).isDir()) {
        return paths;
    }
    for (const ImageFile &file : scanImageFolder(*folder).files) {
        paths.append(file.path);
    }
    return paths;
}

QList<BoxShadow> cardShadow(const QColor &darker)
{
    QColor color = darker;
    color.setAlphaF(0.35f);
    return {BoxShadow{color, QPointF(0, 14), 28, 0}};
}

QPainterPath sparklePath(const QRectF &box)
{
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
    path.moveTo(x + w / 2, y + h * 0.92);
    path.cubicTo(x - w * 0.05, y + h * 0.55, x + w * 0.05, y + h * 0.02, x + w / 2, y + h * 0.28);
    path.cubicTo(x + w * 0.95, y + h * 0.02, x + w * 1.05, y + h * 0.55, x + w / 2, y + h * 0.92);
    return path;
}

// The card itself at (0, 0), 240 by 300: image or gradient, grid, glow, label, heart and handle.
void paintCardFace(QPainter &p, const ShowcaseCardStack::CardData &data, const QImage *photo)
{
    const QRectF card(QPointF(0, 0), QSizeF(ShowcaseCardStack::cardSize));
    QPainterPath outline;
    outline.addRoundedRect(card, cornerRadius, cornerRadius);
    p.save();
    p.setClipPath(outline);

    if (photo) {
        p.drawImage(card, *photo);
    } else {
        QLinearGradient gradient(card.topLeft(), card.bottomRight());
        gradient.setColorAt(0, data.colors[0]);
        gradient.setColorAt(1, data.colors[1]);
        p.fillRect(card, gradient);
    }

    QPen grid(QColor(255, 255, 255, qRound(255 * 0.07)), 0.6);
    p.setPen(grid);
    for (int x = 0; x < card.width(); x += 14) {
        p.drawLine(QPointF(x, 0), QPointF(x, card.height()));
    }
    for (int y = 0; y < card.height(); y += 14) {
        p.drawLine(QPointF(0, y), QPointF(card.width(), y));
    }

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
    const qreal textWidth = std::min(metrics.horizontalAdvance(data.label), card.width() - 28 - 40);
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
    p.drawRoundedRect(QRectF(card.width() / 2 - 18, card.height() - 4 - 4, 36, 4), 2, 2);
    p.restore();
}

} // namespace

ShowcaseCardStack::ShowcaseCardStack(int deckHeight, std::chrono::milliseconds interval, QWidget *parent)
    : QWidget(parent)
    , m_height(deckHeight)
    , m_interval(interval)
    , m_spinner(new Spinner(QColor::fromRgba(0xFFFFC107), 24, 2.5, this))
    , m_images(ThumbnailLoader::Fit::fill, 32LL * 1024 * 1024)
{
    setFixedHeight(deckHeight + overflow().top() + overflow().bottom());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_OpaquePaintEvent, false);

    m_flip.setStartValue(0.0);
    m_flip.setEndValue(1.0);
    m_flip.setDuration(int(flipDuration.count()));
    connect(&m_flip, &QVariantAnimation::valueChanged, this, [this] { update(); });
    connect(&m_flip, &QVariantAnimation::finished, this, &ShowcaseCardStack::onFlipFinished);

    connect(&m_pageTurn, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { setPosition(value.toReal()); });

    connect(&m_autoplay, &QTimer::timeout, this, &ShowcaseCardStack::autoplayTick);
    m_wheelSettle.setSingleShot(true);
    m_wheelSettle.setInterval(160);
    connect(&m_wheelSettle, &QTimer::timeout, this, [this] { settleCarousel(0); });

    connect(&m_images, &ThumbnailLoader::ready, this,
            [this](const QString &path, const QSize &) { onImageReady(path); });

    // Started from the event loop, so whoever builds the deck can connect to cardsLoaded first.
    QMetaObject::invokeMethod(
        this, [this] { loadCards(); }, Qt::QueuedConnection);
}

ShowcaseCardStack::~ShowcaseCardStack()
{
    m_autoplay.stop();
    m_flip.stop();
    m_pageTurn.stop();
}

const std::array<std::array<QColor, 2>, 6> &ShowcaseCardStack::palette()
{
    static const std::array<std::array<QColor, 2>, 6> pairs{{
        {QColor::fromRgba(0xFFD89070), QColor::fromRgba(0xFFB5654C)},
        {QColor::fromRgba(0xFF7A6F8C), QColor::fromRgba(0xFF4B4458)},
        {QColor::fromRgba(0xFF85A47D), QColor::fromRgba(0xFF5B7A56)},
        {QColor::fromRgba(0xFFD8C28A), QColor::fromRgba(0xFFB39A5F)},
        {QColor::fromRgba(0xFF7C92AE), QColor::fromRgba(0xFF4E6584)},
        {QColor::fromRgba(0xFFC78B9E), QColor::fromRgba(0xFF8F5B6D)},
    }};
    return pairs;
}

QList<ShowcaseCardStack::CardData> ShowcaseCardStack::placeholderCards()
{
    const auto &p = palette();
    return {
        {QStringLiteral("Studio · terracotta"), p[0], std::nullopt},
        {QStringLiteral("Drape · dusk"), p[1], std::nullopt},
        {QStringLiteral("Weave · sage"), p[2], std::nullopt},
        {QStringLiteral("Loom · sand"), p[3], std::nullopt},
        {QStringLiteral("Atelier · slate"), p[4], std::nullopt},
    };
}

QString ShowcaseCardStack::shortLabelFromFile(const QString &path)
{
    static const QRegularExpression lastExtension(QStringLiteral("\\.[^.]+$"));
    QString name = path.section(QLatin1Char('/'), -1);
    name.remove(lastExtension);
    name = name.toLower();
    if (name.startsWith(QStringLiteral("tamsu_"))) {
        name.remove(0, 6);
    }
    return name.left(14);
}

QMargins ShowcaseCardStack::overflow()
{
    // The shadow's reach is the same for every card's colour.
    const QMargins reach = shadowExtent(cardShadow(Qt::black)).toMargins();
    return QMargins(0, reach.top(), 0, reach.bottom());
}

void ShowcaseCardStack::setDeckHeight(int deckHeight)
{
    m_height = deckHeight;
    setFixedHeight(deckHeight + overflow().top() + overflow().bottom());
}

QSize ShowcaseCardStack::sizeHint() const
{
    return QSize(cardSize.width() + 80, height());
}

QRectF ShowcaseCardStack::band() const
{
    return QRectF(rect()).adjusted(0, overflow().top(), 0, -overflow().bottom());
}

QCoro::Task<> ShowcaseCardStack::loadCards()
{
    QPointer self(this);
    // The scan runs on a worker: listing a large folder must not hold up the home page's paint.
    QFuture<QStringList> scan = QtConcurrent::run(scanTamsuFolder, tamsuFolderPath());
    const QStringList files = co_await scan;
    if (!self) {
        co_return;
    }

    QList<CardData> cards;
    for (int i = 0; i < files.size() && cards.size() < maxCards; ++i) {
        cards.append(
            {QStringLiteral("Studio · ") + shortLabelFromFile(files.at(i)), palette()[i % 6], files.at(i)});
    }
    if (cards.isEmpty()) {
        cards = placeholderCards();
    }

    m_cards = cards;
    m_loading = false;
    m_topIndex = 0;
    m_faces.clear();
    m_faceJobs.clear();
    ++m_generation;
    // The carousel starts in the middle of its pages, so the user can drag either way for long.
    m_page = int(m_cards.size()) * 1000;
    m_position = m_page;
    for (int i = 0; i < m_cards.size(); ++i) {
        requestFace(i);
        if (m_cards.at(i).imagePath) {
            m_images.request(*m_cards.at(i).imagePath, cardPixelSize());
        }
    }
    update();
    Q_EMIT cardsLoaded();
    startAutoplay();
}

void ShowcaseCardStack::startAutoplay()
{
    m_autoplay.stop();
    if (m_cards.size() >= 2) {
        m_autoplay.start(m_interval);
    }
}

void ShowcaseCardStack::autoplayTick()
{
    if (tablet()) {
        if (m_press && m_press->dragging) {
            return;
        }
        animateToPage(std::round(m_position) + 1, pageTurnDuration, curves::easeInOutCubic());
    } else {
        flipForward();
    }
}

void ShowcaseCardStack::flipForward()
{
    if (m_loading || m_cards.isEmpty() || isFlipping()) {
        return;
    }
    m_flip.start();
}

void ShowcaseCardStack::onFlipFinished()
{
    m_topIndex = (m_topIndex + 1) % int(m_cards.size());
    // Back to rest without a frame of the old top card at full progress.
    m_flip.setCurrentTime(0);
    update();
    Q_EMIT topIndexChanged(m_topIndex);
}

bool ShowcaseCardStack::tablet() const
{
    return Responsive::isTablet(this);
}

qreal ShowcaseCardStack::pageWidth() const
{
    return std::max<qreal>(1, width() * viewportFraction);
}

void ShowcaseCardStack::setPosition(qreal position)
{
    const qreal last = std::max<qreal>(0, qreal(m_cards.size()) * pagesPerCard - 1);
    m_position = std::clamp(position, 0.0, last);
    const int page = qRound(m_position);
    if (page != m_page) {
        m_page = page;
        Q_EMIT pageChanged(m_page);
    }
    update();
}

void ShowcaseCardStack::animateToPage(qreal target, std::chrono::milliseconds duration,
                                      const QEasingCurve &curve)
{
    m_pageTurn.stop();
    m_pageTurn.setStartValue(m_position);
    m_pageTurn.setEndValue(target);
    m_pageTurn.setDuration(int(duration.count()));
    m_pageTurn.setEasingCurve(curve);
    m_pageTurn.start();
}

void ShowcaseCardStack::settleCarousel(qreal velocity)
{
    // A quick throw moves one page in its direction; otherwise the nearest page.
    qreal target = std::round(m_position);
    if (velocity > 1.5) {
        target = std::floor(m_position) + 1;
    } else if (velocity < -1.5) {
        target = std::ceil(m_position) - 1;
    }
    animateToPage(target, std::chrono::milliseconds(300), curves::easeOutCubic());
}

QSize ShowcaseCardStack::cardPixelSize() const
{
    return (QSizeF(cardSize) * devicePixelRatioF()).toSize();
}

void ShowcaseCardStack::onImageReady(const QString &path)
{
    for (int i = 0; i < m_cards.size(); ++i) {
        if (m_cards.at(i).imagePath == path) {
            requestFace(i);
        }
    }
}

ShowcaseCardStack::Face ShowcaseCardStack::renderFace(const CardData &data, const QImage &photo, qreal dpr)
{
    const QList<BoxShadow> shadows = cardShadow(data.colors[1]);
    const QMarginsF extent = shadowExtent(shadows);
    const QSizeF logical = QSizeF(cardSize).grownBy(extent);
    QImage image((logical * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    paintBoxShadows(p, QRectF(QPointF(extent.left(), extent.top()), QSizeF(cardSize)), cornerRadius, shadows);
    p.translate(extent.left(), extent.top());
    paintCardFace(p, data, photo.isNull() ? nullptr : &photo);
    p.end();
    return Face{image, QPointF(extent.left(), extent.top()), !photo.isNull()};
}

const ShowcaseCardStack::Face *ShowcaseCardStack::face(int index)
{
    requestFace(index);
    const auto found = m_faces.constFind(index);
    return found == m_faces.constEnd() ? nullptr : &*found;
}

void ShowcaseCardStack::requestFace(int index)
{
    const CardData &data = m_cards.at(index);
    QImage photo;
    if (data.imagePath) {
        const ThumbnailLoader::Result *result = m_images.find(*data.imagePath, cardPixelSize());
        if (result && !result->failed()) {
            photo = result->image;
        }
    }
    const qreal dpr = devicePixelRatioF();
    const FaceKey wanted{!photo.isNull(), dpr};
    const auto shown = m_faces.constFind(index);
    if (shown != m_faces.constEnd() && shown->withPhoto == wanted.withPhoto &&
        qFuzzyCompare(shown->image.devicePixelRatio(), dpr)) {
        return;
    }
    if (const auto job = m_faceJobs.constFind(index); job != m_faceJobs.constEnd() && *job == wanted) {
        return;
    }
    m_faceJobs.insert(index, wanted);
    // Composing a card (shadow, grid, glow, label) takes longer than a frame on a slow machine,
    // so it happens on a worker; the deck shows each card once its face is ready.
    auto *watcher = new QFutureWatcher<Face>(this);
    const int generation = m_generation;
    connect(watcher, &QFutureWatcher<Face>::finished, this, [this, watcher, index, wanted, generation] {
        watcher->deleteLater();
        // A face asked for later (the image arrived meanwhile) replaces this one.
        const auto job = m_faceJobs.constFind(index);
        if (generation != m_generation || job == m_faceJobs.constEnd() || !(*job == wanted)) {
            return;
        }
        m_faceJobs.remove(index);
        m_faces.insert(index, watcher->result());
        m_spinner->hide();
        update();
    });
    watcher->setFuture(QtConcurrent::run(&ShowcaseCardStack::renderFace, data, photo, dpr));
}

bool ShowcaseCardStack::facesReady() const
{
    if (m_loading || !m_faceJobs.isEmpty()) {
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
            if (!result || result->failed() == found->withPhoto) {
                return false;
            }
        }
    }
    return true;
}

void ShowcaseCardStack::paintCard(QPainter &painter, int index, QPointF centre, qreal opacity, qreal scale,
                                  qreal turn)
{
    if (opacity <= 0) {
        return;
    }
    const Face *card = face(index);
    if (!card) {
        return;
    }
    painter.save();
    painter.setOpacity(std::clamp(opacity, 0.0, 1.0));
    painter.translate(centre);
    painter.rotate(turn * 180 / std::numbers::pi);
    painter.scale(scale, scale);
    painter.drawImage(QPointF(-cardSize.width() / 2.0, -cardSize.height() / 2.0) - card->cardOffset,
                      card->image);
    painter.restore();
}

void ShowcaseCardStack::paintEvent(QPaintEvent *)
{
    if (m_loading || m_cards.isEmpty()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (tablet()) {
        paintCarousel(painter);
    } else {
        paintDeck(painter);
    }
}

void ShowcaseCardStack::paintDeck(QPainter &painter)
{
    const int n = int(m_cards.size());
    const int visible = std::min(n, 3);
    const qreal t = flipProgress();
    const QPointF centre = band().center();
    for (int k = visible - 1; k >= 0; --k) {
        const int index = (m_topIndex + k) % n;
        const qreal d = std::max(0.0, k - t);
        const qreal deckOpacity = std::clamp(1 - 0.18 * d, 0.0, 1.0);
        const QPointF deckCentre = centre + QPointF(0, 18 * d);
        const qreal deckScale = 1 - 0.06 * d;
        if (k == 0) {
            // The leaving card: fades, grows, turns clockwise and rises.
            paintCard(painter, index, deckCentre - QPointF(0, 60 * t), deckOpacity * (1 - t),
                      deckScale * (1 + 0.06 * t), 0.18 * t);
        } else {
            paintCard(painter, index, deckCentre, deckOpacity, deckScale, 0);
        }
    }
}

void ShowcaseCardStack::paintCarousel(QPainter &painter)
{
    const qreal dpr = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * dpr).toSize();
    if (m_layer.size() != pixels) {
        m_layer = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    }
    m_layer.setDevicePixelRatio(dpr);
    m_layer.fill(Qt::transparent);
    QPainter layer(&m_layer);
    layer.setRenderHint(QPainter::SmoothPixmapTransform);
    const int n = int(m_cards.size());
    const qreal pw = pageWidth();
    const qreal centreX = width() / 2.0;
    const qreal centreY = band().center().y();
    // The pages that can reach into the view: the current one and up to two each side.
    const int first = std::max(0, int(std::floor(m_position)) - 2);
    const int last = std::min(n * pagesPerCard - 1, int(std::ceil(m_position)) + 2);
    for (int i = first; i <= last; ++i) {
        const qreal distance = std::clamp(std::abs(i - m_position), 0.0, 1.0);
        const QPointF centre(centreX + (i - m_position) * pw, centreY);
        paintCard(layer, i % n, centre, 1 - 0.3 * distance, 1 - 0.1 * distance, 0);
    }
    // The neighbours fade out towards the sides instead of ending at the widget's edge.
    const qreal fade = std::clamp(width() / 8.0, 24.0, 96.0);
    QLinearGradient mask(0, 0, width(), 0);
    mask.setColorAt(0, Qt::transparent);
    mask.setColorAt(fade / width(), Qt::black);
    mask.setColorAt(1 - fade / width(), Qt::black);
    mask.setColorAt(1, Qt::transparent);
    layer.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    layer.fillRect(rect(), mask);
    layer.end();
    painter.drawImage(QPointF(0, 0), m_layer);
}

void ShowcaseCardStack::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_loading) {
        return;
    }
    m_press = Press{event->position(), m_position, false, event->position(), qint64(event->timestamp()), 0};
    if (tablet()) {
        m_pageTurn.stop();
    }
}

void ShowcaseCardStack::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_press || !tablet()) {
        return;
    }
    const QPointF delta = event->position() - m_press->origin;
    if (!m_press->dragging && std::abs(delta.x()) < 4) {
        return;
    }
    m_press->dragging = true;
    const qint64 elapsed = qint64(event->timestamp()) - m_press->lastTimeMs;
    if (elapsed > 0) {
        m_press->velocity =
            -(event->position().x() - m_press->lastPoint.x()) / pageWidth() / (elapsed / 1000.0);
    }
    m_press->lastPoint = event->position();
    m_press->lastTimeMs = qint64(event->timestamp());
    setPosition(m_press->startPosition - delta.x() / pageWidth());
}

void ShowcaseCardStack::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_press || event->button() != Qt::LeftButton) {
        return;
    }
    const Press press = *m_press;
    m_press.reset();
    if (tablet()) {
        if (press.dragging) {
            settleCarousel(press.velocity);
        } else if (m_position != std::round(m_position)) {
            settleCarousel(0);
        }
        return;
    }
    if (rect().contains(event->position().toPoint())) {
        flipForward();
    }
}

void ShowcaseCardStack::wheelEvent(QWheelEvent *event)
{
    // A trackpad's sideways swipe drags the carousel; upright scrolling belongs to the page.
    const QPoint pixels = event->pixelDelta();
    const QPoint angle = event->angleDelta();
    const qreal dx = !pixels.isNull() ? pixels.x() : angle.x() / 120.0 * 40;
    const qreal dy = !pixels.isNull() ? pixels.y() : angle.y() / 120.0 * 40;
    if (!tablet() || m_loading || std::abs(dx) <= std::abs(dy)) {
        event->ignore();
        return;
    }
    m_pageTurn.stop();
    setPosition(m_position - dx / pageWidth());
    m_wheelSettle.start();
    event->accept();
}

void ShowcaseCardStack::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_spinner->setGeometry(
        QRect(QPoint(0, 0), m_spinner->sizeHint()).translated(band().center().toPoint() - QPoint(12, 12)));
}

} // namespace tamsu
