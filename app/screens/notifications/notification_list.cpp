/*
 * Paints notification cards and lays out a list of them that keeps live tiles only near a scroll
 * area's view. NotificationTile gets its height from bodyRect, which wraps the body right of the
 * icon and below the title row, and paints with the same fonts, so a measured height matches what
 * is drawn. NotificationList keeps per-row heights (0 until measured), tops built from those
 * heights or a one-line estimate, and a frontier below which every row is measured. placeTiles
 * measures the rows around the view, shifts the scroll bar so the top visible row stays put, and
 * moves tiles between m_live and the m_spare pool. An idle single-shot timer measures the
 * remaining rows in slices of about 8 ms. Until setScrollArea is called, placing only hides tiles.
 */
#include "screens/notifications/notification_list.h"

#include "ui/app_colors.h"
#include "ui/box_shadow.h"
#include "ui/focus_ring.h"
#include "widgets/content_widgets.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace tamsu {

namespace {

// Tile geometry in logical pixels: the icon square sits kTilePadding from the top-left corner, and
// the text column starts kIconGap to its right.
constexpr int kTilePadding = 14;
constexpr int kIconBox = 42;
constexpr int kIconGap = 12;
constexpr qreal kTileRadius = 16;
// How long one idle slice of measuring may hold the event loop.
constexpr int kIdleSliceMs = 8;

// bodyRect and heightFor measure with these same styles that paintEvent draws with, so a row's
// measured height fits its painted text.
TextStyle titleStyle()
{
    return {15, QFont::Bold, AppColors::ink};
}
TextStyle timeStyle()
{
    return {12, QFont::Medium, AppColors::textMuted};
}
TextStyle bodyStyle()
{
    return {13.5, QFont::Normal, AppColors::textSecondary};
}

// Each specific kind maps to its outline; info, and any value outside the listed cases, ends on
// the info outline.
OutlineIcon outlineFor(NotificationIcon icon)
{
    switch (icon) {
    case NotificationIcon::premium:
        return OutlineIcon::premium;
    case NotificationIcon::sparkles:
        return OutlineIcon::sparkles;
    case NotificationIcon::photoLibrary:
        return OutlineIcon::photoLibrary;
    case NotificationIcon::campaign:
        return OutlineIcon::campaign;
    case NotificationIcon::warning:
        return OutlineIcon::warning;
    case NotificationIcon::info:
        break;
    }
    return OutlineIcon::info;
}

// Where the body goes in a tile of this width: right of the icon, below the title row.
QRect bodyRect(const QString &body, int width)
{
    // The text column starts at 14 + 42 + 12 = 68 px, so a 400 px tile gets 400 - 68 - 14 = 318 px
    // of text width; the floor of 40 keeps a very narrow tile wrapping into a positive width.
    const int left = kTilePadding + kIconBox + kIconGap;
    const int textWidth = std::max(40, width - left - kTilePadding);
    const QFontMetrics title(titleStyle().font());
    // The body starts 4 px below one title line, whose height comes from the title font.
    const int top = kTilePadding + title.height() + 4;
    // An empty body gives a zero-height rect, so its tile is only as tall as the icon or the title
    // row.
    if (body.isEmpty())
        return QRect(left, top, textWidth, 0);
    const QFontMetrics metrics(bodyStyle().font());
    // Wrapping against an effectively unbounded height makes the bounding rect's height the full
    // wrapped height.
    const QRect bounds = metrics.boundingRect(QRect(0, 0, textWidth, 100000), Qt::TextWordWrap, body);
    return QRect(left, top, textWidth, bounds.height());
}

// Compares the id and every field paintEvent draws; setItem uses it to skip repainting a tile
// whose look did not change.
bool sameLook(const NotificationItem &a, const NotificationItem &b)
{
    return a.id == b.id && a.unread == b.unread && a.icon == b.icon && a.color == b.color &&
           a.title == b.title && a.timeAgo == b.timeAgo && a.body == b.body;
}

} // namespace

// ---- tile ----

NotificationTile::NotificationTile(const NotificationItem &item, QWidget *parent)
    : QAbstractButton(parent)
    , m_item(item)
{
    setCursor(Qt::PointingHandCursor);
    // The height is fixed per tile; the list sets each tile's geometry itself from the measured
    // heights.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(item.title);
    // The focus ring and the drop shadow use the same corner radius as the painted card.
    FocusRing::attach(this, kTileRadius);
    new DropShadow(this, AppColors::cardShadow(10, 3), kTileRadius);
}

int NotificationTile::heightFor(const NotificationItem &item, int width)
{
    // The height is the taller of the icon square and the text block (title, 4 px gap, body), plus
    // padding above and below: a 20 px title line with a body wrapped to 36 px gives max(42, 20 +
    // 4 + 36) + 28 = 88.
    const QRect body = bodyRect(item.body, width);
    return std::max(kIconBox, body.bottom() + 1 - kTilePadding) + 2 * kTilePadding;
}

void NotificationTile::setItem(const NotificationItem &item)
{
    // A tile given an unchanged notification neither repaints nor touches its accessible name, so
    // setItems costs little for rows that stayed the same.
    if (sameLook(item, m_item))
        return;
    if (item.title != m_item.title)
        setAccessibleName(item.title);
    m_item = item;
    update();
}

QColor NotificationTile::borderColor() const
{
    // Unread tiles also get a 1.5 px stroke instead of 1 in paintEvent.
    return m_item.unread ? AppColors::amber : AppColors::border;
}

QSize NotificationTile::sizeHint() const
{
    // A tile not laid out yet reports the height it would have at 320 px.
    const int width = std::max(this->width(), 320);
    return QSize(width, heightForWidth(width));
}

void NotificationTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(borderColor(), m_item.unread ? 1.5 : 1));
    painter.setBrush(Qt::white);
    // The 0.75 px inset keeps the widest (1.5 px) stroke inside the widget's rect.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), kTileRadius, kTileRadius);

    const QRectF iconBox(kTilePadding, kTilePadding, kIconBox, kIconBox);
    QColor tint = m_item.color;
    // The square is the notification colour at 14% opacity; the icon itself is drawn in the full
    // colour, inset 10 px.
    tint.setAlphaF(0.14);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint);
    painter.drawRoundedRect(iconBox, 12, 12);
    paintOutlineIcon(painter, outlineFor(m_item.icon), iconBox.adjusted(10, 10, -10, -10), m_item.color);

    const QRect body = bodyRect(m_item.body, width());
    const QFontMetrics timeMetrics(timeStyle().font());
    // The extra pixel keeps rounding of horizontalAdvance from clipping the time; with no time
    // text the width is 0 and the title gets the whole text width.
    const int timeWidth = m_item.timeAgo.isEmpty() ? 0 : timeMetrics.horizontalAdvance(m_item.timeAgo) + 1;
    const QFontMetrics titleMetrics(titleStyle().font());
    // With a time shown, the title also leaves an 8 px gap before it, and is elided to what
    // remains.
    const int titleWidth = body.width() - (timeWidth ? timeWidth + 8 : 0);
    painter.setFont(titleStyle().font());
    painter.setPen(titleStyle().color);
    painter.drawText(QRect(body.left(), kTilePadding, titleWidth, titleMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(m_item.title, Qt::ElideRight, titleWidth));
    if (timeWidth) {
        painter.setFont(timeStyle().font());
        painter.setPen(timeStyle().color);
        // right() + 1 is the body's exclusive right edge, so the time ends exactly where the body
        // text does.
        painter.drawText(QRect(body.right() + 1 - timeWidth, kTilePadding, timeWidth, titleMetrics.height()),
                         Qt::AlignRight | Qt::AlignVCenter, m_item.timeAgo);
    }
    painter.setFont(bodyStyle().font());
    painter.setPen(bodyStyle().color);
    painter.drawText(body, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, m_item.body);
}

// ---- list ----

NotificationList::NotificationList(QWidget *parent)
    : QWidget(parent)
{
    // The scroll area asks the height for its width only of a widget whose policy says so.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // A zero-interval single-shot timer runs measureWhileIdle once pending events are handled;
    // measureWhileIdle starts it again while rows remain unmeasured.
    m_idle.setSingleShot(true);
    m_idle.setInterval(0);
    connect(&m_idle, &QTimer::timeout, this, &NotificationList::measureWhileIdle);
}

void NotificationList::setScrollArea(QScrollArea *scroll)
{
    m_scroll = scroll;
    // A viewport resize or a scroll changes which rows are in range, so both trigger placing the
    // tiles again.
    scroll->viewport()->installEventFilter(this);
    connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &NotificationList::placeTiles);
}

void NotificationList::setItems(const QList<NotificationItem> &items)
{
    // The same shared data and size means the very list already shown, so nothing needs placing.
    if (items.constData() == m_items.constData() && items.size() == m_items.size())
        return;
    // A height depends on the body alone: the same bodies keep every measured height.
    const bool sameHeights =
        items.size() == m_items.size() &&
        std::equal(items.cbegin(), items.cend(), m_items.cbegin(),
                   [](const NotificationItem &a, const NotificationItem &b) { return a.body == b.body; });
    // When only other fields changed, such as the read flag, heights and tops stand and placeTiles
    // just hands the new items to the live tiles.
    m_items = items;
    if (!sameHeights) {
        resetHeights();
        heightChanged();
    }
    placeTiles();
}

QList<NotificationTile *> NotificationList::tiles() const
{
    QList<NotificationTile *> shown;
    // m_live is ordered by row, so the tiles come out top to bottom.
    for (const auto &[row, tile] : m_live)
        shown << tile;
    return shown;
}

int NotificationList::rowOf(const NotificationTile *tile) const
{
    // Only live tiles have a row; a pooled spare tile gives -1.
    for (const auto &[row, live] : m_live) {
        if (live == tile)
            return row;
    }
    return -1;
}

int NotificationList::heightForWidth(int width) const
{
    if (m_items.isEmpty())
        return 0;
    // The width each tile gets once the side margins are taken off.
    const int tiles = width - kMargins.left() - kMargins.right();
    // At the width the heights were reset for, m_total is exact, except that rows not yet measured
    // still count with the estimate.
    if (tiles == m_measuredWidth)
        return m_total;
    const qsizetype count = m_items.size();
    const int estimate = NotificationTile::heightFor(NotificationItem{.body = QStringLiteral("x")}, tiles);
    // Before that, every row counts as one-line: 3 rows of estimate 70 give 4 + 24 + 3 * 70 + 2 *
    // 10 = 258.
    return int(kMargins.top() + kMargins.bottom() + count * estimate + (count - 1) * kSpacing);
}

QSize NotificationList::sizeHint() const
{
    // The margins are added back because heightForWidth takes them off, so the tiles get exactly
    // 320 px.
    return QSize(320, heightForWidth(320 + kMargins.left() + kMargins.right()));
}

void NotificationList::resizeEvent(QResizeEvent *)
{
    // A new width rewraps every body, so every measured height is dropped; the same width keeps
    // them.
    if (tileWidth() != m_measuredWidth) {
        resetHeights();
        heightChanged();
    }
    placeTiles();
}

bool NotificationList::eventFilter(QObject *watched, QEvent *event)
{
    if (m_scroll && watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        placeTiles();
    return QWidget::eventFilter(watched, event);
}

void NotificationList::resetHeights()
{
    // Records the width the heights belong to; placeOnce places nothing while the current tile
    // width differs from it.
    m_measuredWidth = tileWidth();
    m_estimate = NotificationTile::heightFor(NotificationItem{.body = QStringLiteral("x")}, m_measuredWidth);
    // All heights back to 0 (unmeasured) and the frontier to the first row, so idle measuring
    // starts over from the top.
    m_heights = QList<int>(m_items.size(), 0);
    m_frontier = 0;
    updateTops();
    if (!m_items.isEmpty())
        m_idle.start();
}

void NotificationList::updateTops()
{
    m_tops.resize(m_items.size());
    int y = kMargins.top();
    for (qsizetype row = 0; row < m_items.size(); ++row) {
        m_tops[row] = y;
        // Unmeasured rows take the estimate: heights {0, 90} with estimate 70 give tops {4, 84},
        // since 4 + 70 + 10 = 84.
        y += (m_heights.at(row) ? m_heights.at(row) : m_estimate) + kSpacing;
    }
    // The total drops the spacing after the last row and adds the bottom margin: for the tops
    // above, 84 + 90 + 24 = 198.
    m_total = m_items.isEmpty() ? 0 : y - kSpacing + kMargins.bottom();
}

bool NotificationList::measure(int first, int last)
{
    bool changed = false;
    for (int row = first; row <= last; ++row) {
        if (m_heights.at(row))
            continue;
        m_heights[row] = NotificationTile::heightFor(m_items.at(row), m_measuredWidth);
        // Only a height that differs from the estimate moves the rows below, so only that counts
        // as a change.
        changed |= m_heights.at(row) != m_estimate;
    }
    // The frontier also passes rows that placeOnce measured ahead of it, so rows already measured
    // near the view are not visited again.
    while (m_frontier < m_items.size() && m_heights.at(m_frontier))
        ++m_frontier;
    return changed;
}

int NotificationList::rowAt(int y) const
{
    // Gives the last row whose top is at or above y, or row 0 above the first top: tops {4, 84,
    // 184} and y = 100 give upper_bound at index 2, so row 1.
    const auto after = std::upper_bound(m_tops.cbegin(), m_tops.cend(), y);
    return std::max(0, int(after - m_tops.cbegin()) - 1);
}

void NotificationList::measureWhileIdle()
{
    if (m_frontier >= m_items.size() || !m_scroll)
        return;
    // The view's top in this list's coordinates, i.e. how far the list is scrolled down.
    const int viewTop = mapFrom(m_scroll->viewport(), QPoint(0, 0)).y();
    // The row at the view's top and its current top, so keepInView can hold it in place after the
    // heights change.
    const int anchor = rowAt(viewTop);
    const int anchorTop = m_tops.at(anchor);
    QElapsedTimer slice;
    slice.start();
    bool changed = false;
    // Measures 32 rows per batch until 8 ms have passed; the first batch always runs because the
    // timer has only just started.
    while (m_frontier < m_items.size() && slice.elapsed() < kIdleSliceMs)
        changed |= measure(m_frontier, std::min(m_frontier + 31, int(m_items.size()) - 1));
    // Tops, the scroll area's range and the tiles are redone only when some height differed from
    // the estimate.
    if (changed) {
        updateTops();
        heightChanged();
        keepInView(anchor, anchorTop);
        placeTiles();
    }
    // More rows remain: another slice after the events that came in meanwhile.
    if (m_frontier < m_items.size())
        m_idle.start();
}

void NotificationList::keepInView(int row, int formerTop)
{
    // Rows above the view that turned out taller or shorter must not move what is in view.
    if (const int shift = m_tops.at(row) - formerTop; shift != 0)
        m_scroll->verticalScrollBar()->setValue(m_scroll->verticalScrollBar()->value() + shift);
}

void NotificationList::heightChanged()
{
    // Makes the layout ask heightForWidth again for the new total.
    updateGeometry();
    // The scroll area takes the new height now, so a scroll that follows has its full range.
    if (m_scroll) {
        QEvent request(QEvent::LayoutRequest);
        QCoreApplication::sendEvent(m_scroll, &request);
    }
}

NotificationTile *NotificationList::tileFor(int row)
{
    // A row that already has a tile keeps it, taken out of m_live so the new map built by
    // placeOnce holds it; otherwise a spare is reused, and a tile is created only when the pool is
    // empty.
    if (const auto live = m_live.find(row); live != m_live.end()) {
        NotificationTile *tile = live->second;
        m_live.erase(live);
        return tile;
    }
    if (!m_spare.isEmpty())
        return m_spare.takeLast();
    auto *tile = new NotificationTile(m_items.at(row), this);
    // The row is looked up at click time because a recycled tile shows different rows over time; a
    // tile in the pool emits nothing.
    connect(tile, &QAbstractButton::clicked, this, [this, tile] {
        if (const int shown = rowOf(tile); shown >= 0)
            Q_EMIT tapped(shown);
    });
    return tile;
}

void NotificationList::placeTiles()
{
    // Placing resizes the scroll area's content, which comes back here: that pass runs after.
    if (m_placing) {
        m_placeAgain = true;
        return;
    }
    m_placing = true;
    // Repeats until a pass ends without a nested request, so the last pass sees the final
    // geometry.
    do {
        m_placeAgain = false;
        placeOnce();
    } while (m_placeAgain);
    m_placing = false;
}

void NotificationList::placeOnce()
{
    // With no items, no scroll area, or heights measured for another width (a resize is about to
    // reset them), every live tile is hidden and pooled.
    if (m_items.isEmpty() || !m_scroll || m_measuredWidth != tileWidth()) {
        for (const auto &[row, tile] : m_live) {
            tile->hide();
            m_spare << tile;
        }
        m_live.clear();
        return;
    }
    // Tiles half a view above and below too: a short scroll or Tab finds them ready.
    const QWidget *viewport = m_scroll->viewport();
    const int viewTop = mapFrom(viewport, QPoint(0, 0)).y();
    // A 600 px viewport scrolled to 1000 covers rows between 700 and 1900.
    const int from = viewTop - viewport->height() / 2;
    const int to = viewTop + viewport->height() * 3 / 2;
    // A row measured taller pushes the next ones down: measure until the rows in range stand.
    const int anchor = rowAt(viewTop);
    const int anchorTop = m_tops.at(anchor);
    bool changed = false;
    // Repeats because rows measured taller move the tops, which can bring new rows into range; it
    // ends once every row in range is measured and measure returns false.
    while (measure(rowAt(from), rowAt(to))) {
        updateTops();
        changed = true;
    }
    if (changed) {
        heightChanged();
        keepInView(anchor, anchorTop);
    }

    const int first = rowAt(from);
    const int last = rowAt(to);
    // The tile that holds the focus stays while it is out of view, so the focus stays on its row.
    int focused = -1;
    for (const auto &[row, tile] : m_live) {
        // A live row beyond the item count (the list became shorter) cannot keep the focus.
        if (tile->hasFocus() && row < m_items.size())
            focused = row;
    }
    // Tiles of rows that left the range serve the rows that came into it.
    for (auto live = m_live.begin(); live != m_live.end();) {
        const int row = live->first;
        // Tiles of rows that left the range go to the pool before placing starts, so tileFor can
        // reuse them for the rows that entered it.
        if ((row < first || row > last) && row != focused) {
            live->second->hide();
            m_spare << live->second;
            live = m_live.erase(live);
        } else {
            ++live;
        }
    }
    std::map<int, NotificationTile *> placed;
    const auto place = [&](int row) {
        NotificationTile *tile = tileFor(row);
        tile->setItem(m_items.at(row));
        tile->setGeometry(kMargins.left(), m_tops.at(row), m_measuredWidth,
                          m_heights.at(row) ? m_heights.at(row) : m_estimate);
        tile->show();
        placed[row] = tile;
    };
    for (int row = first; row <= last; ++row)
        place(row);
    if (focused >= 0 && (focused < first || focused > last))
        place(focused);
    // tileFor has taken every remaining tile out of m_live, so replacing the map drops none.
    m_live = std::move(placed);

    // Tab goes through the rows in their order, whichever tile shows which row.
    NotificationTile *previous = nullptr;
    for (const auto &[row, tile] : m_live) {
        if (previous)
            setTabOrder(previous, tile);
        previous = tile;
    }
}

} // namespace tamsu
