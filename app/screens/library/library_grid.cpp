/*
 * Paints a scrolled grid of square thumbnails and turns mouse and key input into tap and
 * long-press signals. Layout is worked out again on every call from the current sizes:
 * columnCount() from the widget's width, tileSize() from the viewport's width, while tileRect()
 * and indexAt() map between an index and a viewport point with the scroll offset taken off.
 * paintEvent walks only the rows rowsInView() names, asks m_thumbnails for each tile's decode at
 * decodeSize() and requests the missing ones; the loader's ready signal repaints only the matching
 * tiles, and scrolling trims queued requests to the rows now in view. Selection changes start a
 * fade for each affected path, kept in m_fades until it finishes.
 */
#include "screens/library/library_grid.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

#include "screens/library/library_controller.h"
#include "ui/app_colors.h"
#include "ui/focus_ring.h"
#include "ui/theme.h"
#include "utils/image_decoding.h"

namespace tamsu {

namespace {

// A plain light-grey square for an image that cannot be decoded (and while it decodes).
const QColor placeholderColor = QColor::fromRgba(0xFFE5E7EB);

// Case-insensitive, so "IMG.HEIC" matches as well.
bool isHeic(const QString &path)
{
    return path.endsWith(QStringLiteral(".heic"), Qt::CaseInsensitive);
}

// The face of a file that this platform cannot decode: a page with a folded corner and the
// file's ending.
void paintFileFace(QPainter &p, const QRectF &tile, const QString &path)
{
    // The page is 34% of the tile's width and 1.25 times as tall, raised by 6% of the tile's
    // height to leave room for the label below; a 170 tile gives a 57.8 by 72.25 page with a 17.34
    // fold.
    p.fillRect(tile, AppColors::tile);
    const qreal w = tile.width() * 0.34;
    const qreal h = w * 1.25;
    const QRectF page(tile.center().x() - w / 2, tile.center().y() - h / 2 - tile.height() * 0.06, w, h);
    const qreal fold = w * 0.3;
    QPainterPath outline;
    outline.moveTo(page.topLeft());
    outline.lineTo(page.right() - fold, page.top());
    outline.lineTo(page.right(), page.top() + fold);
    outline.lineTo(page.bottomRight());
    outline.lineTo(page.bottomLeft());
    outline.closeSubpath();
    p.setPen(QPen(AppColors::textMuted, 1.5));
    p.setBrush(Qt::white);
    p.drawPath(outline);
    // These two lines are the fold's inner edges, meeting at the corner the outline cut off.
    p.drawLine(QPointF(page.right() - fold, page.top()), QPointF(page.right() - fold, page.top() + fold));
    p.drawLine(QPointF(page.right() - fold, page.top() + fold), QPointF(page.right(), page.top() + fold));
    p.setPen(AppColors::textSecondary);
    // The label's size is 8% of the tile's width but never under 9, so small tiles still get
    // readable text.
    p.setFont(Theme::font(std::max(9.0, tile.width() * 0.08), QFont::Bold));
    p.drawText(QRectF(tile.left(), page.bottom() + 4, tile.width(), tile.height() * 0.14), Qt::AlignCenter,
               QFileInfo(path).suffix().toUpper());
}

void paintCheckDisc(QPainter &p, const QRectF &tile, qreal opacity)
{
    // A fully faded disc draws nothing, which is the case for every unselected tile not mid-fade.
    if (opacity <= 0) {
        return;
    }
    p.save();
    p.setOpacity(opacity);
    // A 24-unit disc inset 8 from the tile's top-right corner; the tick below is placed relative
    // to it.
    const QRectF disc(tile.right() - 8 - 24, tile.top() + 8, 24, 24);
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::amber);
    p.drawEllipse(disc);
    QPen tick(AppColors::ink, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(tick);
    p.setBrush(Qt::NoBrush);
    QPainterPath path;
    path.moveTo(disc.left() + 7, disc.center().y());
    path.lineTo(disc.left() + 10.5, disc.center().y() + 3.5);
    path.lineTo(disc.right() - 6.5, disc.top() + 8.5);
    p.drawPath(path);
    p.restore();
}

} // namespace

// The loader is built to fill square tiles and is given cornerFraction, which paintTile relies on
// when it draws a thumbnail without clipping.
LibraryGrid::LibraryGrid(QWidget *parent)
    : QAbstractScrollArea(parent)
    , m_thumbnails(ThumbnailLoader::Fit::fill, 96LL * 1024 * 1024, cornerFraction)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The viewport paints its own page background, so a scroll moves the pixels already drawn and
    // only the rows that come into view are painted.
    viewport()->setAutoFillBackground(false);
    // Because Qt does not clear an opaque widget before painting, paintEvent must fill each dirty
    // rect itself before drawing tiles.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    verticalScrollBar()->setSingleStep(40);
    setFocusPolicy(Qt::StrongFocus);
    m_longPress.setSingleShot(true);
    m_longPress.setInterval(longPressDelay);
    // The timer fires a long press only while a press is still on a tile; mouseMoveEvent clears
    // m_pressedIndex and stops the timer when the pointer strays, and m_longPressFired keeps the
    // release from also emitting a tap.
    connect(&m_longPress, &QTimer::timeout, this, [this] {
        if (m_pressedIndex) {
            m_longPressFired = true;
            Q_EMIT tileLongPressed(*m_pressedIndex);
        }
    });
    // The slot takes only the path; the signal's further arguments are dropped.
    connect(&m_thumbnails, &ThumbnailLoader::ready, this, &LibraryGrid::updateTile);
}

void LibraryGrid::updateTile(const QString &path)
{
    // Only the tiles in view can show the thumbnail that arrived; repaint those alone.
    const auto [first, last] = rowsInView();
    const int columns = columnCount();
    // The row range times the column count, capped at the file count; a path that appears at
    // several indices repaints each of its tiles.
    for (int i = first * columns; i < std::min(int(m_files.size()), (last + 1) * columns); ++i) {
        if (m_files.at(i) == path) {
            viewport()->update(tileRect(i).toAlignedRect());
        }
    }
}

std::pair<int, int> LibraryGrid::rowsInView() const
{
    const qreal rowHeight = tileSize() + spacing;
    // With tile 170, rowHeight is 180; at scroll 200, (200 - 20) / 180 gives row 1, since row 0
    // ends at 190. lastRow adds one row for a partly shown row; it may run past the files, so
    // callers cap it by the file count.
    const int firstRow = std::max(0, int((verticalScrollBar()->value() - sidePadding) / rowHeight));
    const int lastRow = int((verticalScrollBar()->value() + viewport()->height()) / rowHeight) + 1;
    return {firstRow, lastRow};
}

void LibraryGrid::setFiles(const QStringList &files)
{
    // An equal list resets nothing, so the current tile and the cached thumbnails survive a reload
    // that found the same files.
    if (files == m_files) {
        return;
    }
    m_files = files;
    // For an empty list m_current becomes 0; paintEvent returns before it would use it, and
    // keyPressEvent checks the count first.
    m_current = std::clamp(m_current, 0, std::max(0, int(m_files.size()) - 1));
    // Deleted or replaced files may come back under the same names.
    m_thumbnails.clear();
    updateScrollRange();
    viewport()->update();
}

void LibraryGrid::setSelected(const QStringList &selected)
{
    // changed becomes the symmetric difference: before {a, b} and now {b, c} gives {a, b, c} minus
    // {b}, that is {a, c}.
    const QSet<QString> now(selected.begin(), selected.end());
    QSet<QString> changed = now;
    changed.unite(m_selected);
    changed.subtract(QSet<QString>(now).intersect(m_selected));
    for (const QString &path : std::as_const(changed)) {
        // operator[] inserts a null entry for a path with no fade, which is filled just below.
        QVariantAnimation *&fade = m_fades[path];
        if (!fade) {
            fade = new QVariantAnimation(this);
            fade->setDuration(int(checkFade.count()));
            connect(fade, &QVariantAnimation::valueChanged, viewport(), qOverload<>(&QWidget::update));
            // A finished fade removes itself, so checkOpacity falls back to m_selected;
            // deleteLater is used because this runs inside the animation's own signal.
            connect(fade, &QVariantAnimation::finished, this, [this, path] {
                if (QVariantAnimation *done = m_fades.take(path)) {
                    done->deleteLater();
                }
            });
        }
        // A reversal mid-fade starts from the current opacity so the disc does not jump; a fresh
        // fade starts at the opposite end of its target.
        const qreal from = fade->state() == QAbstractAnimation::Running ? fade->currentValue().toReal()
                                                                        : (now.contains(path) ? 0.0 : 1.0);
        fade->stop();
        fade->setStartValue(from);
        fade->setEndValue(now.contains(path) ? 1.0 : 0.0);
        fade->start();
    }
    m_selected = now;
    viewport()->update();
}

qreal LibraryGrid::checkOpacity(const QString &path) const
{
    // While a fade exists, its value wins over m_selected.
    if (const QVariantAnimation *fade = m_fades.value(path)) {
        return fade->currentValue().toReal();
    }
    return m_selected.contains(path) ? 1.0 : 0.0;
}

int LibraryGrid::columnCount() const
{
    // Columns follow the widget's full width while tileSize() divides the viewport's width, so a
    // scroll bar that appears narrows the tiles rather than changing the column count.
    return LibraryController::columnCount(width());
}

qreal LibraryGrid::tileSize() const
{
    // Whole pixels, so thumbnails decoded at the tile's size are drawn without scaling.
    const int columns = columnCount();
    // Viewport 760 with 4 columns leaves 760 - 40 - 30 = 690, and integer division gives tiles of
    // 172 with 2 pixels spare; the floor of 1 keeps a tiny viewport from giving zero or a negative
    // size.
    const int available = viewport()->width() - 2 * sidePadding - spacing * (columns - 1);
    return std::max(1, available / columns);
}

QRectF LibraryGrid::tileRect(int index) const
{
    const int columns = columnCount();
    const qreal size = tileSize();
    const int row = index / columns;
    const int column = index % columns;
    // Content coordinates minus the scroll value give viewport coordinates.
    return QRectF(sidePadding + column * (size + spacing),
                  sidePadding + row * (size + spacing) - verticalScrollBar()->value(), size, size);
}

std::optional<int> LibraryGrid::indexAt(QPointF point) const
{
    const int columns = columnCount();
    const qreal size = tileSize();
    const qreal x = point.x() - sidePadding;
    const qreal y = point.y() + verticalScrollBar()->value() - sidePadding;
    if (x < 0 || y < 0) {
        return std::nullopt;
    }
    // With tile 172 the step is 182: x = 190 is column 1 at offset 8, inside the tile; x = 175 is
    // column 0 at offset 175, past 172, so in the gap and no tile.
    const int column = int(x / (size + spacing));
    const int row = int(y / (size + spacing));
    // column >= columns catches points to the right of the last column.
    if (column >= columns || x - column * (size + spacing) > size || y - row * (size + spacing) > size) {
        return std::nullopt;
    }
    const int index = row * columns + column;
    if (index >= m_files.size()) {
        return std::nullopt;
    }
    return index;
}

QSize LibraryGrid::decodeSize() const
{
    // Rounded up so the decode covers the tile: 172 at a ratio of 1.5 gives 258 pixels.
    const int pixels = int(std::ceil(tileSize() * devicePixelRatioF()));
    return QSize(pixels, pixels);
}

void LibraryGrid::updateScrollRange()
{
    const int columns = columnCount();
    // Ceiling division: 10 files in 4 columns make 3 rows.
    const int rows = int((m_files.size() + columns - 1) / columns);
    const qreal content = 2 * sidePadding + rows * tileSize() + std::max(0, rows - 1) * spacing;
    // The grid scrolls even when its content is shorter than the view.
    const int range = std::max(0, int(std::ceil(content)) - viewport()->height());
    verticalScrollBar()->setRange(0, range);
    // Page Up and Page Down move by one viewport height.
    verticalScrollBar()->setPageStep(viewport()->height());
}

void LibraryGrid::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // A new width changes the columns and the tile size, so the content height and the range must
    // be worked out again.
    updateScrollRange();
}

void LibraryGrid::scrollContentsBy(int dx, int dy)
{
    // Replaces the base class's scrolling: the drawn pixels move and only the exposed strip is
    // repainted, then decodes queued for rows that left the view are dropped.
    viewport()->scroll(dx, dy);
    keepRequestsInView();
}

void LibraryGrid::keepRequestsInView()
{
    const int columns = columnCount();
    const auto [firstRow, lastRow] = rowsInView();
    const int first = firstRow * columns;
    const int last = std::min(int(m_files.size()), (lastRow + 1) * columns);
    QSet<QString> inView;
    for (int i = first; i < last; ++i) {
        inView.insert(m_files.at(i));
    }
    m_thumbnails.keepOnly(inView);
}

void LibraryGrid::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    // Filled before the empty check, so an empty grid still shows the page background.
    painter.fillRect(event->rect(), AppColors::pageBackground);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_files.isEmpty()) {
        return;
    }
    const int columns = columnCount();
    const auto [firstRow, lastRow] = rowsInView();
    const int last = std::min(int(m_files.size()), (lastRow + 1) * columns);
    const QRectF dirty(event->rect());
    for (int i = firstRow * columns; i < last; ++i) {
        const QRectF rect = tileRect(i);
        // Only tiles that touch the dirty area are painted, which keeps the per-tile update()
        // calls cheap.
        if (rect.intersects(dirty)) {
            paintTile(painter, i, rect);
        }
    }
    // The ring is drawn after the tiles so it sits on top, with the tiles' own corner radius.
    if (FocusRing::shows(this)) {
        const QRectF current = tileRect(m_current);
        FocusRing::paint(painter, current, current.width() * cornerFraction);
    }
}

void LibraryGrid::keyPressEvent(QKeyEvent *event)
{
    const int count = int(m_files.size());
    // The keypad flag is dropped so the keypad's arrows and Enter act like the main keys.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Any modifier other than Shift with Return or Enter passes the key to the base class, as does
    // any key on an empty grid.
    if (count == 0 || (modifiers && !(modifiers == Qt::ShiftModifier && enter))) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    int next = m_current;
    switch (event->key()) {
    case Qt::Key_Left:
        next -= 1;
        break;
    case Qt::Key_Right:
        next += 1;
        break;
    case Qt::Key_Up:
        // Up and Down move by a whole row.
        next -= columnCount();
        break;
    case Qt::Key_Down:
        next += columnCount();
        break;
    case Qt::Key_Home:
        next = 0;
        break;
    case Qt::Key_End:
        next = count - 1;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
    case Qt::Key_Menu:
        // Shift+Space never gets here, since the check above passes it on; so Space always taps.
        if (modifiers == Qt::ShiftModifier || event->key() == Qt::Key_Menu)
            Q_EMIT tileLongPressed(m_current);
        else
            Q_EMIT tileTapped(m_current);
        return;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    // A step off the grid's edge stays on the first or last tile of the way.
    next = std::clamp(next, 0, count - 1);
    if (next == m_current)
        return;
    // Repaints the old tile to remove its ring.
    viewport()->update(tileRect(m_current).toAlignedRect());
    m_current = next;
    const QRectF rect = tileRect(m_current);
    // Scrolls just far enough to show the new tile whole, with one spacing of margin; the scroll
    // bar keeps the value within its range.
    if (rect.top() < 0)
        verticalScrollBar()->setValue(verticalScrollBar()->value() + int(std::floor(rect.top())) - spacing);
    else if (rect.bottom() > viewport()->height())
        verticalScrollBar()->setValue(verticalScrollBar()->value() + int(std::ceil(rect.bottom())) -
                                      viewport()->height() + spacing);
    // tileRect is computed again because the scroll above may have moved the tile.
    viewport()->update(tileRect(m_current).toAlignedRect());
}

void LibraryGrid::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    // Whether the ring shows depends on focus, so the whole viewport is repainted.
    viewport()->update();
}

void LibraryGrid::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

void LibraryGrid::paintTile(QPainter &painter, int index, const QRectF &rect)
{
    const QString &path = m_files.at(index);
    const QSize pixels = decodeSize();
    const qreal cornerRadius = rect.width() * cornerFraction;
    // A null result means nothing is cached for this path at this size yet.
    const ThumbnailLoader::Result *thumbnail = m_thumbnails.find(path, pixels);
    // Thumbnails arrive with their corners already cut round, so a tile needs no clipping.
    if (thumbnail && !thumbnail->failed()) {
        painter.drawImage(rect, thumbnail->image);
    } else if (thumbnail && isHeic(path) && !canDecodeHeic()) {
        painter.save();
        QPainterPath rounded;
        rounded.addRoundedRect(rect, cornerRadius, cornerRadius);
        painter.setClipPath(rounded);
        paintFileFace(painter, rect, path);
        painter.restore();
    } else {
        if (!thumbnail) {
            // A request is made only when nothing is cached, so a failed decode is not retried on
            // each paint.
            m_thumbnails.request(path, pixels);
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(placeholderColor);
        painter.drawRoundedRect(rect, cornerRadius, cornerRadius);
    }
    // The tint and border follow m_selected at once; only the check disc fades.
    if (m_selected.contains(path)) {
        QColor tint = AppColors::amber;
        tint.setAlphaF(0.22f);
        painter.setPen(QPen(AppColors::amber, 3));
        painter.setBrush(tint);
        // Inset by half the 3-pixel pen so the stroke stays inside the tile's rounded edge.
        painter.drawRoundedRect(rect.adjusted(1.5, 1.5, -1.5, -1.5), cornerRadius - 1.5, cornerRadius - 1.5);
    }
    paintCheckDisc(painter, rect, checkOpacity(path));
}

void LibraryGrid::mousePressEvent(QMouseEvent *event)
{
    // Other buttons leave any press in progress alone.
    if (event->button() != Qt::LeftButton) {
        return;
    }
    m_pressedIndex = indexAt(event->position());
    m_pressPoint = event->position();
    m_longPressFired = false;
    if (m_pressedIndex) {
        // The long press is armed only when the press lands on a tile.
        m_longPress.start();
    }
}

void LibraryGrid::mouseMoveEvent(QMouseEvent *event)
{
    // A press that wanders off is neither a tap nor a long press.
    if (m_pressedIndex && (event->position() - m_pressPoint).manhattanLength() > 12) {
        m_pressedIndex.reset();
        m_longPress.stop();
    }
}

void LibraryGrid::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        return;
    }
    m_longPress.stop();
    const std::optional<int> pressed = std::exchange(m_pressedIndex, std::nullopt);
    // A tap needs the press not cancelled by moving, no long press fired, and a release over the
    // same tile.
    if (pressed && !m_longPressFired && indexAt(event->position()) == pressed) {
        Q_EMIT tileTapped(*pressed);
    }
}

} // namespace tamsu
