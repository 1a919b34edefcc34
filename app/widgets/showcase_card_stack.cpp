/*
 * Reads the folder's images on a worker thread and builds up to maxCards cards from them, or the
 * placeholders when there are none. It hands the same list to the deck and to the face composer,
 * then starts autoplay. Painting asks ShowcaseCardFaces for each card's composed face and lays the
 * faces out in one of two ways: as a stacked deck driven by the flip progress, or on tablets as a
 * carousel drawn into an off-screen layer whose sides are masked. Mouse, key, wheel and focus
 * input go straight to ShowcaseDeck, and both its changed signal and the faces' faceReady signal
 * lead to a repaint.
 */
#include "widgets/showcase_card_stack.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QWheelEvent>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <cmath>
#include <numbers>

#include "ui/focus_ring.h"
#include "ui/responsive.h"
#include "utils/image_folder.h"
#include "widgets/spinner.h"

namespace tamsu {

namespace {

// Each carousel page is half the widget's width, so the nearest neighbours sit half a width to
// either side of the centre.
constexpr qreal viewportFraction = 0.5;

// The folder's images, newest first; any failure reads as an empty folder.
QStringList scanTamsuFolder(const std::optional<QString> &folder)
{
    QStringList paths;
    // A missing path, or one that is not a directory, yields no paths, and loadCards then falls
    // back to the placeholder cards.
    if (!folder || !QFileInfo(*folder).isDir()) {
        return paths;
    }
    for (const ImageFile &file : scanImageFolder(*folder).files) {
        paths.append(file.path);
    }
    return paths;
}

} // namespace

ShowcaseCardStack::ShowcaseCardStack(int deckHeight, std::chrono::milliseconds interval, QWidget *parent)
    : QWidget(parent)
    , m_height(deckHeight)
    , m_deck(interval, [this] { return tablet(); })
    , m_faces([this] { return devicePixelRatioF(); })
    , m_spinner(new Spinner(QColor::fromRgba(0xFFFFC107), 24, 2.5, this))
{
    // The widget is taller than the deck by the shadow room above and below; band() takes that
    // room off again to find the deck's own rectangle.
    setFixedHeight(deckHeight + overflow().top() + overflow().bottom());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // The arrow keys turn it, Return and Space show the next card.
    FocusRing::attach(this, 22);

    // Every change the deck reports, from flip frames to carousel moves, only needs a repaint,
    // since paintCard reads the deck's state and asks for faces while painting.
    connect(&m_deck, &ShowcaseDeck::changed, this, [this] { update(); });
    connect(&m_deck, &ShowcaseDeck::topIndexChanged, this, &ShowcaseCardStack::topIndexChanged);
    connect(&m_deck, &ShowcaseDeck::pageChanged, this, &ShowcaseCardStack::pageChanged);
    // Any composed face hides the spinner and repaints, so cards appear as their faces arrive.
    connect(&m_faces, &ShowcaseCardFaces::faceReady, this, [this] {
        m_spinner->hide();
        update();
    });

    // Started from the event loop, so whoever builds the deck can connect to cardsLoaded first.
    QMetaObject::invokeMethod(
        this, [this] { loadCards(); }, Qt::QueuedConnection);
}

ShowcaseCardStack::~ShowcaseCardStack() = default;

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
    // The placeholders use the first five palette pairs in order, and none of them has an image
    // path.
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
    // Only the final dot and what follows it are removed, so a name without a dot stays whole, and
    // a name like ".png" becomes empty.
    static const QRegularExpression lastExtension(QStringLiteral("\\.[^.]+$"));
    // Example: "/a/Tamsu_Sunset.Final.PNG" becomes "Tamsu_Sunset.Final", then
    // "tamsu_sunset.final", then "sunset.final", which is 12 characters and so is kept whole; the
    // prefix check comes after lowercasing, so "Tamsu_" also matches.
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
    const QMargins reach = shadowExtent(showcaseCardShadow(Qt::black)).toMargins();
    // The horizontal reach is dropped: the carousel masks its sides instead of reserving room for
    // them.
    return QMargins(0, reach.top(), 0, reach.bottom());
}

void ShowcaseCardStack::setDeckHeight(int deckHeight)
{
    m_height = deckHeight;
    // Recomputed the same way as in the constructor, so the shadow room stays outside the deck's
    // own height.
    setFixedHeight(deckHeight + overflow().top() + overflow().bottom());
}

QSize ShowcaseCardStack::sizeHint() const
{
    // Leaves 40 pixels beside a card on each side; the height is the fixed height set from the
    // deck height.
    return QSize(cardSize.width() + 80, height());
}

QRectF ShowcaseCardStack::band() const
{
    return QRectF(rect()).adjusted(0, overflow().top(), 0, -overflow().bottom());
}

QCoro::Task<> ShowcaseCardStack::loadCards()
{
    // The coroutine resumes after the scan, by which time the widget may have been destroyed; the
    // QPointer is checked before any member is touched.
    QPointer self(this);
    // The scan runs on a worker: listing a large folder must not hold up the home page's paint.
    QFuture<QStringList> scan = QtConcurrent::run(scanTamsuFolder, tamsuFolderPath());
    const QStringList files = co_await scan;
    if (!self) {
        co_return;
    }

    QList<CardData> cards;
    // Files beyond maxCards are ignored. Because maxCards is 6 and palette pairs go by index
    // modulo 6, each folder card gets its own pair.
    for (int i = 0; i < files.size() && cards.size() < maxCards; ++i) {
        cards.append(
            {QStringLiteral("Studio · ") + shortLabelFromFile(files.at(i)), palette()[i % 6], files.at(i)});
    }
    if (cards.isEmpty()) {
        cards = placeholderCards();
    }

    // The deck and the faces get the same list, so card indexes agree between topIndex, carousel
    // pages and faces; cardsLoaded is emitted before autoplay starts.
    m_deck.setCards(cards);
    m_faces.setCards(cards);
    update();
    Q_EMIT cardsLoaded();
    m_deck.startAutoplay();
}

bool ShowcaseCardStack::tablet() const
{
    return Responsive::isTablet(this);
}

qreal ShowcaseCardStack::pageWidth() const
{
    // Never below one pixel, because drag and scroll divide by it, and a widget of zero width
    // would otherwise divide by zero.
    return std::max<qreal>(1, width() * viewportFraction);
}

bool ShowcaseCardStack::facesReady() const
{
    return !m_deck.isLoading() && m_faces.ready();
}

void ShowcaseCardStack::paintCard(QPainter &painter, int index, QPointF centre, qreal opacity, qreal scale,
                                  qreal turn)
{
    // Fully faded cards, such as the leaving card at flip progress 1, are skipped without asking
    // for their face.
    if (opacity <= 0) {
        return;
    }
    // Without a face yet, nothing is drawn for this card; the later faceReady signal repaints it.
    const ShowcaseCardFaces::Face *card = m_faces.face(index);
    if (!card) {
        return;
    }
    painter.save();
    painter.setOpacity(std::clamp(opacity, 0.0, 1.0));
    painter.translate(centre);
    // The turn arrives in radians, while QPainter::rotate takes degrees.
    painter.rotate(turn * 180 / std::numbers::pi);
    painter.scale(scale, scale);
    // The face image includes the shadow's margin, so it is shifted back by cardOffset; this puts
    // the card's own top-left corner at minus half the card size, around the translated centre.
    painter.drawImage(QPointF(-cardSize.width() / 2.0, -cardSize.height() / 2.0) - card->cardOffset,
                      card->image);
    painter.restore();
}

void ShowcaseCardStack::paintEvent(QPaintEvent *)
{
    // While loading or without cards nothing is painted here, and the widget stays transparent
    // around the spinner child.
    if (isLoading() || cards().isEmpty()) {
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
    const int n = int(cards().size());
    // At most three cards are drawn, back to front, so the top card is painted over the others.
    const int visible = std::min(n, 3);
    const qreal t = flipProgress();
    const QPointF centre = band().center();
    for (int k = visible - 1; k >= 0; --k) {
        const int index = (topIndex() + k) % n;
        // d is a card's depth below the top, and it shrinks as the flip runs, so the cards behind
        // rise in step. Example at t = 0.5: card k = 1 gets d = 0.5, opacity 0.91, 9 pixels down
        // and scale 0.97; card k = 2 gets d = 1.5, opacity 0.73, 27 pixels down and scale 0.91.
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
    // The layer matches the widget in device pixels and is reallocated only when that size
    // changes; its ratio is set on each paint so that logical coordinates land on the right
    // pixels.
    if (m_layer.size() != pixels) {
        m_layer = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    }
    m_layer.setDevicePixelRatio(dpr);
    // Cleared on every paint, because the mask below only scales alpha and would otherwise keep
    // the previous frame's cards.
    m_layer.fill(Qt::transparent);
    QPainter layer(&m_layer);
    layer.setRenderHint(QPainter::SmoothPixmapTransform);
    const int n = int(cards().size());
    const qreal position = carouselPosition();
    const qreal pw = pageWidth();
    const qreal centreX = width() / 2.0;
    const qreal centreY = band().center().y();
    // The pages that can reach into the view: the current one and up to two each side.
    const int first = std::max(0, int(std::floor(position)) - 2);
    // The last page is clamped to the final page that exists, the same bound ShowcaseDeck clamps
    // its position to.
    const int last = std::min(n * ShowcaseDeck::pagesPerCard - 1, int(std::ceil(position)) + 2);
    for (int i = first; i <= last; ++i) {
        // The distance is capped at one, so every page from a neighbour outward is drawn at 70%
        // opacity and 90% scale.
        const qreal distance = std::clamp(std::abs(i - position), 0.0, 1.0);
        const QPointF centre(centreX + (i - position) * pw, centreY);
        paintCard(layer, i % n, centre, 1 - 0.3 * distance, 1 - 0.1 * distance, 0);
    }
    // The neighbours fade out towards the sides instead of ending at the widget's edge.
    const qreal fade = std::clamp(width() / 8.0, 24.0, 96.0);
    QLinearGradient mask(0, 0, width(), 0);
    mask.setColorAt(0, Qt::transparent);
    mask.setColorAt(fade / width(), Qt::black);
    mask.setColorAt(1 - fade / width(), Qt::black);
    mask.setColorAt(1, Qt::transparent);
    // DestinationIn keeps the painted cards only as far as the mask is opaque: transparent at both
    // edges and full across the middle. Example at width 400: fade is 50, so each ramp spans 0.125
    // of the width.
    layer.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    layer.fillRect(rect(), mask);
    // The layer's painter must end before the image is drawn onto the widget.
    layer.end();
    painter.drawImage(QPointF(0, 0), m_layer);
}

void ShowcaseCardStack::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        // Position and time go to the deck as they are; the deck decides later whether this press
        // is a click or a drag.
        m_deck.press(event->position(), qint64(event->timestamp()));
    }
}

void ShowcaseCardStack::mouseMoveEvent(QMouseEvent *event)
{
    // The deck ignores moves unless a press is pending and the carousel is showing.
    m_deck.drag(event->position(), qint64(event->timestamp()), pageWidth());
}

void ShowcaseCardStack::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        // A release inside the widget counts as over the deck, which in deck mode flips the top
        // card.
        m_deck.release(rect().contains(event->position().toPoint()));
    }
}

void ShowcaseCardStack::keyPressEvent(QKeyEvent *event)
{
    // A key with any modifier other than the keypad flag is passed on untouched, so combinations
    // such as Ctrl with an arrow reach the parent.
    if (event->modifiers() & ~Qt::KeypadModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Right:
    case Qt::Key_Down:
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        m_deck.step(1);
        break;
    case Qt::Key_Left:
    case Qt::Key_Up:
        m_deck.step(-1);
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

void ShowcaseCardStack::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // Reached by Tab, the keyboard holds it still; a click, or the window coming to the front with
    // the focus here, leaves it turning as before.
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason)
        m_deck.setHeld(true);
}

void ShowcaseCardStack::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    // Losing focus for any reason releases the hold, so autoplay resumes if it was wanted.
    m_deck.setHeld(false);
}

void ShowcaseCardStack::wheelEvent(QWheelEvent *event)
{
    // A trackpad's sideways swipe drags the carousel; upright scrolling belongs to the page.
    const QPoint pixels = event->pixelDelta();
    const QPoint angle = event->angleDelta();
    // Without pixel deltas, one wheel notch of 120 angle units counts as 40 pixels.
    const qreal dx = !pixels.isNull() ? pixels.x() : angle.x() / 120.0 * 40;
    const qreal dy = !pixels.isNull() ? pixels.y() : angle.y() / 120.0 * 40;
    // Only mostly sideways motion in a loaded carousel is taken; ignoring everything else lets the
    // event reach the scrolling page.
    if (!tablet() || isLoading() || std::abs(dx) <= std::abs(dy)) {
        event->ignore();
        return;
    }
    m_deck.scroll(dx, pageWidth());
    event->accept();
}

void ShowcaseCardStack::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Keeps the spinner over the middle of the deck's band after every resize.
    m_spinner->setGeometry(
        QRect(QPoint(0, 0), m_spinner->sizeHint()).translated(band().center().toPoint() - QPoint(12, 12)));
}

} // namespace tamsu
