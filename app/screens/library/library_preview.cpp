/*
 * Shows the library's images full screen, one page per file, under a top bar with close, a
 * counter, share and delete. LibraryPreview keeps a fractional position: drags move it directly,
 * while the arrow keys, sideways wheel swipes and released drags animate it through m_turn, and
 * every change goes through setPosition(), which updates the counter, emits indexChanged and lays
 * out the pages. Pages are ZoomableImage widgets built only near the position, all sharing one
 * ThumbnailLoader in fit mode; each asks it for a decode sized to its view and zoom level and
 * repaints when its path arrives. A page zoomed past 1 takes drags for panning; at 1 it ignores
 * them, so they reach the pager.
 */
#include "screens/library/library_preview.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPointer>
#include <QToolButton>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

#include "screens/library/library_icons.h"
#include "screens/library/library_share.h"
#include "ui/alert_dialog.h"
#include "ui/app_colors.h"
#include "ui/curves.h"
#include "ui/page_stack.h"
#include "ui/route.h"
#include "ui/theme.h"
#include "widgets/mounted.h"

namespace tamsu {

namespace {

// The pager starts below this bar.
constexpr int topBarHeight = 60;

} // namespace

ZoomableImage::ZoomableImage(const QString &path, ThumbnailLoader &images, QWidget *parent)
    : QWidget(parent)
    , m_path(path)
    , m_images(images)
{
    setAttribute(Qt::WA_AcceptTouchEvents);
    // The loader is shared by every page, so each page filters by its own path.
    connect(&m_images, &ThumbnailLoader::ready, this, [this](const QString &readyPath, const QSize &) {
        if (readyPath == m_path) {
            update();
        }
    });
}

QSize ZoomableImage::decodeBounds(qreal scale) const
{
    // Three levels of detail, so zooming re-decodes at most twice.
    const qreal level = scale > 2 ? 4 : scale > 1 ? 2 : 1;
    return (QSizeF(size()) * devicePixelRatioF() * level).toSize();
}

const QImage *ZoomableImage::bestImage()
{
    if (size().isEmpty()) {
        return nullptr;
    }
    const QSize wanted = decodeBounds(m_scale);
    if (const ThumbnailLoader::Result *sharp = m_images.find(m_path, wanted)) {
        // A failed decode at the wanted level shows nothing; paintEvent judges brokenness from the
        // fitted decode alone.
        return sharp->failed() ? nullptr : &sharp->image;
    }
    m_images.request(m_path, wanted);
    // Meanwhile the fitted decode, or any coarser one that has arrived.
    for (const qreal level : {2.0, 1.0}) {
        const QSize bounds = (QSizeF(size()) * devicePixelRatioF() * level).toSize();
        if (bounds == wanted) {
            continue;
        }
        if (const ThumbnailLoader::Result *coarse = m_images.find(m_path, bounds);
            coarse && !coarse->failed()) {
            return &coarse->image;
        }
    }
    return nullptr;
}

bool ZoomableImage::isBroken() const
{
    // Brokenness is judged by the fitted, level 1, decode only.
    const ThumbnailLoader::Result *fitted = m_images.find(m_path, decodeBounds(1));
    return fitted && fitted->failed();
}

bool ZoomableImage::hasImage() const
{
    const ThumbnailLoader::Result *fitted = m_images.find(m_path, decodeBounds(1));
    return fitted && !fitted->failed();
}

void ZoomableImage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (isBroken()) {
        // A 96-pixel icon centred in the page.
        const QIcon icon = libraryIcon(LibraryIcon::brokenImage, QColor(255, 255, 255, 150), 96);
        icon.paint(&p, QRect(rect().center() - QPoint(48, 48), QSize(96, 96)));
        return;
    }
    const QImage *image = bestImage();
    if (!image) {
        // Decoding a fitted image takes a moment; make sure it is asked for.
        m_images.request(m_path, decodeBounds(1));
        return;
    }
    // The image is scaled to fit, keeping its aspect ratio: a 4000 by 3000 image in 800 by 500
    // becomes 666.7 by 500, centred at x 66.7. The translation and scale after it zoom about the
    // widget's origin.
    const QSizeF fitted = QSizeF(image->size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    const QRectF content(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    p.translate(m_translation);
    p.scale(m_scale, m_scale);
    p.drawImage(content, *image);
}

void ZoomableImage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The shown page's fitted image is decoded as soon as the page has its size, not at its first
    // paint; the pages beside it wait until they come into view.
    if (!size().isEmpty() && parentWidget() && geometry().intersects(parentWidget()->rect())) {
        m_images.request(m_path, decodeBounds(1));
    }
}

void ZoomableImage::zoomBy(qreal factor, QPointF anchor)
{
    // The scale stays between 1 and maxScale; when clamping leaves it unchanged nothing moves.
    const qreal next = std::clamp(m_scale * factor, 1.0, maxScale);
    if (qFuzzyCompare(next, m_scale)) {
        return;
    }
    // Keeps the point under the anchor still: scale 1 to 2, anchor x 100, translation 0 gives 100
    // - 100 * 2 = -100, and content point 100 lands at -100 + 200 = 100.
    m_translation = anchor - (anchor - m_translation) * (next / m_scale);
    m_scale = next;
    clampTranslation();
    update();
}

void ZoomableImage::resetZoom()
{
    m_scale = 1;
    m_translation = {};
    update();
}

void ZoomableImage::clampTranslation()
{
    // The zoomed page never leaves a gap at an edge of the view.
    m_translation.setX(std::clamp(m_translation.x(), width() - width() * m_scale, 0.0));
    m_translation.setY(std::clamp(m_translation.y(), height() - height() * m_scale, 0.0));
}

void ZoomableImage::wheelEvent(QWheelEvent *event)
{
    const QPoint pixels = event->pixelDelta();
    const QPoint angle = event->angleDelta();
    // A sideways swipe turns the page; upright scrolling zooms.
    if (std::abs(angle.x()) > std::abs(angle.y())) {
        event->ignore();
        return;
    }
    // Pixel deltas are used only when there is no angle delta, 40 pixels to a step; otherwise 120
    // angle units make a step, and each step zooms by 1.2.
    const qreal steps = !pixels.isNull() && angle.isNull() ? pixels.y() / 40.0 : angle.y() / 120.0;
    zoomBy(std::pow(1.2, steps), event->position());
    event->accept();
}

bool ZoomableImage::event(QEvent *event)
{
    if (event->type() == QEvent::NativeGesture) {
        auto *gesture = static_cast<QNativeGestureEvent *>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            // The gesture's value is a relative change: 0.1 zooms by 1.1.
            zoomBy(1 + gesture->value(), gesture->position());
            return true;
        }
    }
    return QWidget::event(event);
}

void ZoomableImage::mousePressEvent(QMouseEvent *event)
{
    // At the fitted size a drag belongs to the pager.
    if (m_scale <= 1 || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_panFrom = event->position();
}

void ZoomableImage::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_panFrom) {
        event->ignore();
        return;
    }
    // Pans by the movement since the last event, then keeps the page against the edges.
    m_translation += event->position() - *m_panFrom;
    m_panFrom = event->position();
    clampTranslation();
    update();
}

void ZoomableImage::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_panFrom) {
        event->ignore();
        return;
    }
    m_panFrom.reset();
}

// The index is clamped into the list, so an empty list gives 0, and the position starts there;
// pages are first built at the first resize.
LibraryPreview::LibraryPreview(QStringList files, int initialIndex, DeleteAction onDelete, QWidget *parent)
    : QWidget(parent)
    , m_files(std::move(files))
    , m_index(std::clamp(initialIndex, 0, std::max(0, int(m_files.size()) - 1)))
    , m_onDelete(std::move(onDelete))
    , m_images(ThumbnailLoader::Fit::fit)
    , m_position(m_index)
    , m_turn(new QVariantAnimation(this))
{
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);

    m_topBar = new QWidget(this);
    auto *bar = new QHBoxLayout(m_topBar);
    bar->setContentsMargins(8, 8, 8, 8);
    auto *close = libraryIconButton(LibraryIcon::close, Qt::white, QString(), m_topBar);
    m_counter = new QLabel(m_topBar);
    m_counter->setAlignment(Qt::AlignCenter);
    m_counter->setFont(Theme::font(16, QFont::DemiBold));
    QPalette counterPalette = m_counter->palette();
    counterPalette.setColor(QPalette::WindowText, Qt::white);
    m_counter->setPalette(counterPalette);
    auto *share = libraryIconButton(LibraryIcon::share, Qt::white, QString(), m_topBar);
    auto *remove = libraryIconButton(LibraryIcon::trash, Qt::white, QString(), m_topBar);
    close->setAccessibleName(QStringLiteral("Close"));
    share->setAccessibleName(QStringLiteral("Share"));
    remove->setAccessibleName(QStringLiteral("Delete"));
    bar->addWidget(close);
    bar->addWidget(m_counter, 1);
    bar->addWidget(share);
    bar->addWidget(remove);
    m_close = close;
    m_share = share;
    m_delete = remove;

    connect(close, &QToolButton::clicked, this, [this] {
        // Nothing happens when the preview is not on a page stack or the stack cannot pop.
        if (PageStack *stack = PageStack::of(this); stack && stack->canPop() && isMounted(this)) {
            stack->pop();
        }
    });
    connect(share, &QToolButton::clicked, this, [this] { shareCurrent(); });
    connect(remove, &QToolButton::clicked, this, [this] { deleteCurrent(); });

    m_turn->setDuration(300);
    m_turn->setEasingCurve(curves::easeOutCubic());
    // Every animated value goes through setPosition, so the counter and pages follow the turn
    // frame by frame.
    connect(m_turn, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { setPosition(v.toReal()); });

    m_counter->setText(counterText());
}

QString LibraryPreview::counterText() const
{
    // The counter is 1-based; an empty list reads "1 / 0".
    return QString::number(m_index + 1) + QStringLiteral(" / ") + QString::number(m_files.size());
}

QRect LibraryPreview::pagerRect() const
{
    return QRect(0, topBarHeight, width(), std::max(0, height() - topBarHeight));
}

ZoomableImage *LibraryPreview::pageAt(int index) const
{
    return m_pages.value(index);
}

void LibraryPreview::goToPage(int index)
{
    // An index outside the list is ignored, so an arrow key at either end does nothing.
    if (index < 0 || index >= m_files.size()) {
        return;
    }
    m_turn->stop();
    // Starting from the current fractional position lets a new turn take over an unfinished one
    // without a jump.
    m_turn->setStartValue(m_position);
    m_turn->setEndValue(qreal(index));
    m_turn->start();
}

void LibraryPreview::setPosition(qreal position)
{
    // The index is the nearest page: position 2.4 gives 2, and 2.6 gives 3.
    m_position = std::clamp(position, 0.0, std::max(0.0, qreal(m_files.size() - 1)));
    const int index = qRound(m_position);
    if (index != m_index) {
        m_index = index;
        m_counter->setText(counterText());
        Q_EMIT indexChanged(m_index);
    }
    layoutPages();
}

void LibraryPreview::settle(qreal velocity)
{
    int target = qRound(m_position);
    // Velocity is in pages per second; past 1.2 a fling turns even before halfway: position 2.3
    // with velocity 2 goes to 3, and with -2 goes to ceil(2.3) - 1 = 2. A slower release rounds.
    if (velocity > 1.2) {
        target = int(std::floor(m_position)) + 1;
    } else if (velocity < -1.2) {
        target = int(std::ceil(m_position)) - 1;
    }
    target = std::clamp(target, 0, std::max(0, int(m_files.size()) - 1));
    m_turn->stop();
    m_turn->setStartValue(m_position);
    m_turn->setEndValue(qreal(target));
    m_turn->start();
}

void LibraryPreview::layoutPages()
{
    const QRect pager = pagerRect();
    // Pages are built as they come into view, and those far away are let go.
    const int first = std::max(0, int(std::floor(m_position)) - 1);
    const int last = std::min(int(m_files.size()) - 1, int(std::ceil(m_position)) + 1);
    for (auto it = m_pages.begin(); it != m_pages.end();) {
        if (it.key() < first - 1 || it.key() > last + 1) {
            it.value()->deleteLater();
            it = m_pages.erase(it);
        } else {
            ++it;
        }
    }
    for (int i = first; i <= last; ++i) {
        ZoomableImage *&page = m_pages[i];
        if (!page) {
            page = new ZoomableImage(m_files.at(i), m_images, this);
            page->show();
        }
    }
    for (auto it = m_pages.cbegin(); it != m_pages.cend(); ++it) {
        // Page 5 at position 4.5 on an 800-wide pager sits at x 400.
        const int x = qRound((it.key() - m_position) * pager.width());
        it.value()->setGeometry(pager.translated(x, 0));
        // A page turned away from goes back to its fitted size.
        if (it.key() != m_index && !qFuzzyCompare(it.value()->scale(), 1.0) &&
            m_position == std::round(m_position)) {
            it.value()->resetZoom();
        }
    }
    // Pages created later would sit above the bar, so it is raised each time.
    m_topBar->raise();
}

void LibraryPreview::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_topBar->setGeometry(0, 0, width(), topBarHeight);
    layoutPages();
}

void LibraryPreview::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), Qt::black);
}

void LibraryPreview::keyPressEvent(QKeyEvent *event)
{
    // The desktop's swipe: the arrow keys turn the page.
    if (event->key() == Qt::Key_Right) {
        goToPage(m_index + 1);
    } else if (event->key() == Qt::Key_Left) {
        goToPage(m_index - 1);
    } else {
        QWidget::keyPressEvent(event);
    }
}

void LibraryPreview::mousePressEvent(QMouseEvent *event)
{
    // A drag starts only inside the pager, not on the top bar.
    if (event->button() != Qt::LeftButton || !pagerRect().contains(event->position().toPoint())) {
        return;
    }
    m_turn->stop();
    // The drag records where it began, the position at that moment, and the last point and time
    // for working out velocity.
    m_drag = Drag{event->position(), m_position, event->position(), qint64(event->timestamp()), 0};
}

void LibraryPreview::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_drag) {
        return;
    }
    const qint64 elapsed = qint64(event->timestamp()) - m_drag->lastTime;
    if (elapsed > 0) {
        // The sign is flipped so a leftward drag moves forward: 100 pixels left in 50 ms on an
        // 800-wide view gives 100 / 800 / 0.05 = 2.5 pages per second.
        m_drag->velocity =
            -(event->position().x() - m_drag->last.x()) / std::max(1, width()) / (elapsed / 1000.0);
    }
    m_drag->last = event->position();
    m_drag->lastTime = qint64(event->timestamp());
    // The position follows the pointer: a drag of 400 to the left on an 800-wide view adds 0.5.
    setPosition(m_drag->startPosition - (event->position().x() - m_drag->origin.x()) / std::max(1, width()));
}

void LibraryPreview::mouseReleaseEvent(QMouseEvent *)
{
    if (!m_drag) {
        return;
    }
    const qreal velocity = m_drag->velocity;
    m_drag.reset();
    settle(velocity);
}

void LibraryPreview::wheelEvent(QWheelEvent *event)
{
    // A sideways swipe that the page did not take: turn one page.
    const int dx = event->angleDelta().x();
    // A swipe must reach 60 angle units and no turn may be running, so one swipe turns one page;
    // the event is accepted either way.
    if (std::abs(dx) >= 60 && m_turn->state() != QAbstractAnimation::Running) {
        goToPage(m_index + (dx < 0 ? 1 : -1));
    }
    event->accept();
}

QCoro::Task<> LibraryPreview::shareCurrent()
{
    if (m_files.isEmpty()) {
        co_return;
    }
    // Only the current file is shared.
    QCoro::Task<> sharing = shareImageFiles(this, {m_files.at(m_index)}, QStringLiteral("TAMSU image"));
    co_await sharing;
}

QCoro::Task<> LibraryPreview::deleteCurrent()
{
    PageStack *stack = PageStack::of(this);
    if (!stack || m_files.isEmpty()) {
        co_return;
    }
    // The dialog is awaited, and the preview may be gone when it answers.
    QPointer self(this);
    const QString path = m_files.at(m_index);
    Alert alert;
    alert.title = QStringLiteral("Delete image?");
    alert.message = QStringLiteral("This permanently removes the file from your Tamsu folder.");
    alert.actions = {AlertAction{QStringLiteral("Cancel"), false, AppColors::textSecondary},
                     AlertAction{QStringLiteral("Delete"), true, AppColors::danger}};
    Route *dialog = AlertDialog::open(stack, alert);
    QCoro::Task<std::optional<bool>> answered = dialog->resultAs<bool>();
    const std::optional<bool> answer = co_await answered;
    // Anything but an explicit yes, including a dismissed dialog with no answer, cancels.
    if (answer != true || !self) {
        co_return;
    }
    // The callable is copied into the coroutine frame, so the call does not use the member while
    // the preview may be destroyed during the await.
    DeleteAction onDelete = m_onDelete;
    QCoro::Task<> deletion = onDelete(path);
    co_await deletion;
    if (!self || !isMounted(self)) {
        co_return;
    }
    // After the deletion the preview closes its own route.
    if (Route *route = Route::of(self)) {
        route->close();
    }
}

} // namespace tamsu
