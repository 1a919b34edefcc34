/*
 * Shows the notification inbox: a header with back, Refresh and "Mark all read", over a stacked
 * body that holds a spinner, a scrolling column of NotificationTile cards, or an empty view. The
 * screen owns a NotificationsController and redraws from it on each changed signal: refresh() sets
 * the buttons, rebuilds all tiles from the controller's items and picks the body page. Each tile
 * paints its own card and sizes itself through heightForWidth, with bodyRect giving the text
 * column. Taps reach the controller as list indices, so the tiles are replaced wholesale on each
 * change to stay in step with the items.
 */
#include "screens/notifications_screen.h"

#include "ui/app_colors.h"
#include "ui/box_shadow.h"
#include "ui/centered_max_width.h"
#include "ui/page_stack.h"
#include "widgets/content_widgets.h"
#include "widgets/mounted.h"
#include "widgets/spinner.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tamsu {

namespace {

// Tile geometry: the text column starts 14 + 42 + 12 = 68 pixels from the left and ends 14 before
// the right edge.
constexpr int kTilePadding = 14;
constexpr int kIconBox = 42;
constexpr int kIconGap = 12;
constexpr int kPageMargin = 20;
constexpr qreal kTileRadius = 16;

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

// Maps the item's icon to the outline icon that gets drawn; info, and any value not listed, falls
// through to the info outline.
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

} // namespace

// ---- tile ----

NotificationTile::NotificationTile(const NotificationItem &item, QWidget *parent)
    : QAbstractButton(parent)
    , m_item(item)
{
    setCursor(Qt::PointingHandCursor);
    // A fixed vertical policy together with heightForWidth lets the list layout give each card
    // exactly the height its wrapped body needs.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(item.title);
    new DropShadow(this, AppColors::cardShadow(10, 3), kTileRadius);
}

QColor NotificationTile::borderColor() const
{
    return m_item.unread ? AppColors::amber : AppColors::border;
}

// For a tile 400 wide the column is 400 - 68 - 14 = 318 wide, never less than 40. It starts below
// the title line plus 4 pixels and is as tall as the body word-wrapped at that width. An empty
// body gets height 0.
QRect NotificationTile::bodyRect(int width) const
{
    const int left = kTilePadding + kIconBox + kIconGap;
    const int textWidth = std::max(40, width - left - kTilePadding);
    const QFontMetrics title(titleStyle().font());
    const QFontMetrics body(bodyStyle().font());
    const int top = kTilePadding + title.height() + 4;
    // The 100000-high box only lets word wrap run without a height limit; only the measured height
    // is used.
    const QRect bounds = body.boundingRect(QRect(0, 0, textWidth, 100000), Qt::TextWordWrap, m_item.body);
    return QRect(left, top, textWidth, m_item.body.isEmpty() ? 0 : bounds.height());
}

int NotificationTile::heightForWidth(int width) const
{
    const QRect body = bodyRect(width);
    // The content height is the taller of the 42-pixel icon and the text (title plus body), plus
    // padding above and below. With a 20-pixel title line and no body, bottom() + 1 is 38, so the
    // result is max(42, 24) + 28 = 70. A 36-high body gives 60 + 28 = 88.
    return std::max(kIconBox, body.bottom() + 1 - kTilePadding) + 2 * kTilePadding;
}

QSize NotificationTile::sizeHint() const
{
    // Before layout the tile's width may be small or zero, so the hint measures at a width of at
    // least 320.
    const int width = std::max(this->width(), 320);
    return QSize(width, heightForWidth(width));
}

void NotificationTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(borderColor(), m_item.unread ? 1.5 : 1));
    painter.setBrush(Qt::white);
    // The inset is half the thicker 1.5 pen, so the border stroke stays inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), kTileRadius, kTileRadius);

    const QRectF iconBox(kTilePadding, kTilePadding, kIconBox, kIconBox);
    QColor tint = m_item.color;
    // The icon square is the item's colour at 14% opacity. The icon is drawn over it in full
    // colour, 10 pixels in from each side.
    tint.setAlphaF(0.14);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint);
    painter.drawRoundedRect(iconBox, 12, 12);
    paintOutlineIcon(painter, outlineFor(m_item.icon), iconBox.adjusted(10, 10, -10, -10), m_item.color);

    const QRect body = bodyRect(width());
    const QFontMetrics timeMetrics(timeStyle().font());
    // The time sits right-aligned on the title row. Its width is one pixel more than its advance.
    // It is 0 when there is no time, so the title then gets the whole row.
    const int timeWidth = m_item.timeAgo.isEmpty() ? 0 : timeMetrics.horizontalAdvance(m_item.timeAgo) + 1;
    const QFontMetrics titleMetrics(titleStyle().font());
    // The title gives up the time's width plus an 8-pixel gap and is elided to fit. For example, a
    // 318 column with a 16-pixel time leaves 294.
    const int titleWidth = body.width() - (timeWidth ? timeWidth + 8 : 0);
    painter.setFont(titleStyle().font());
    painter.setPen(titleStyle().color);
    painter.drawText(QRect(body.left(), kTilePadding, titleWidth, titleMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(m_item.title, Qt::ElideRight, titleWidth));
    if (timeWidth) {
        painter.setFont(timeStyle().font());
        painter.setPen(timeStyle().color);
        painter.drawText(QRect(body.right() + 1 - timeWidth, kTilePadding, timeWidth, titleMetrics.height()),
                         Qt::AlignRight | Qt::AlignVCenter, m_item.timeAgo);
    }
    painter.setFont(bodyStyle().font());
    painter.setPen(bodyStyle().color);
    painter.drawText(body, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, m_item.body);
}

// ---- screen ----

NotificationsScreen::NotificationsScreen(QWidget *parent)
    : QWidget(parent)
    , m_controller(new NotificationsController(this))
    , m_page(new QWidget(this))
{
    setObjectName(QStringLiteral("notificationsScreen"));
    // Each time the controller asks whether the screen is still mounted, isMounted is evaluated on
    // the screen at that moment.
    m_controller->setMountedCheck([this] { return isMounted(this); });

    auto *pageLayout = new QVBoxLayout(m_page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);
    pageLayout->addWidget(new CenteredMaxWidth(buildHeader(), kMaxWidth));

    // The order of pages matters: index 0 is the spinner, which bodyState() and refresh() address
    // by index. The list and empty pages are addressed by widget.
    m_body = new QStackedWidget;
    m_spinner = new Spinner(AppColors::amber, 32, 3);
    auto *spinnerPage = new QWidget;
    auto *spinnerLayout = new QVBoxLayout(spinnerPage);
    spinnerLayout->addWidget(m_spinner, 0, Qt::AlignCenter);
    m_body->addWidget(spinnerPage);

    m_listColumn = new QWidget;
    m_listLayout = new QVBoxLayout(m_listColumn);
    m_listLayout->setContentsMargins(kPageMargin, 4, kPageMargin, 24);
    m_listLayout->setSpacing(10);
    // This stretch stays last. rebuildList inserts tiles at indices 0..n-1 ahead of it, so the
    // cards pack at the top.
    m_listLayout->addStretch(1);
    m_listScroll = pageScrollArea(new CenteredMaxWidth(m_listColumn, kMaxWidth));
    m_listScroll->setObjectName(QStringLiteral("notificationList"));
    m_body->addWidget(m_listScroll);

    m_emptyScroll = pageScrollArea(new CenteredMaxWidth(buildEmpty(), kMaxWidth));
    m_emptyScroll->setObjectName(QStringLiteral("notificationsEmpty"));
    m_body->addWidget(m_emptyScroll);
    pageLayout->addWidget(m_body, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_page);

    // The desktop's pull-to-refresh.
    auto *reload = new QShortcut(QKeySequence(Qt::Key_F5), this);
    // The shortcut fires only while focus is inside this screen, so F5 on another page does not
    // reload the inbox.
    reload->setContext(Qt::WidgetWithChildrenShortcut);
    connect(reload, &QShortcut::activated, this, [this] {
        // A second load is not started while one is already running.
        if (!m_controller->loading())
            m_controller->load();
    });

    connect(m_controller, &NotificationsController::changed, this, &NotificationsScreen::refresh);
    // Sets the buttons and the body once, before the controller has signalled anything.
    refresh();
    // Once the page is on its stack: a load for a page that is not shown stops at once.
    QMetaObject::invokeMethod(m_controller, &NotificationsController::load, Qt::QueuedConnection);
}

QWidget *NotificationsScreen::buildHeader()
{
    auto *header = new QWidget;
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(kPageMargin, 18, kPageMargin, 14);
    row->setSpacing(12);

    ContentButton *back = backTileButton();
    connect(back, &QAbstractButton::clicked, this, [this] {
        // Goes back only when there is a page beneath this one and the screen is still mounted.
        if (PageStack *stack = PageStack::of(this); stack && stack->canPop() && isMounted(this))
            stack->requestBack();
    });
    row->addWidget(back, 0, Qt::AlignVCenter);

    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(
        textLabel(QStringLiteral("NOTIFICATIONS"), {11, QFont::Bold, AppColors::textMuted, 1.2}));
    titles->addWidget(textLabel(QStringLiteral("Inbox"), {24, QFont::ExtraBold, AppColors::ink}));
    row->addLayout(titles, 1);

    ContentButton::Look iconLook;
    iconLook.background = Qt::white;
    iconLook.foreground = AppColors::ink;
    iconLook.border = AppColors::border;
    iconLook.radius = 18;
    iconLook.height = 36;
    iconLook.minimumWidth = 36;
    iconLook.horizontalPadding = 0;
    iconLook.iconSize = 18;
    m_refresh = new ContentButton(QString(), OutlineIcon::refresh, iconLook);
    m_refresh->setFixedSize(36, 36);
    m_refresh->setToolTip(QStringLiteral("Refresh (F5)"));
    m_refresh->setObjectName(QStringLiteral("refreshButton"));
    // Refresh calls load directly. Because refresh() disables the button while loading, no second
    // load can start from here.
    connect(m_refresh, &QAbstractButton::clicked, m_controller, &NotificationsController::load);
    row->addWidget(m_refresh, 0, Qt::AlignVCenter);

    ContentButton::Look pill = iconLook;
    pill.minimumWidth = 124;
    pill.horizontalPadding = 14;
    pill.text = {13, QFont::DemiBold, AppColors::ink};
    m_markAll = new ContentButton(QStringLiteral("Mark all read"), std::nullopt, pill);
    m_markAll->setObjectName(QStringLiteral("markAllButton"));
    connect(m_markAll, &QAbstractButton::clicked, m_controller, &NotificationsController::markAllRead);
    row->addWidget(m_markAll, 0, Qt::AlignVCenter);

    // The back tile only where there is a page to go back to.
    back->setVisible(false);
    // This runs on a later pass of the event loop, after construction has finished, so
    // PageStack::of sees the parent chain the screen has by then.
    QMetaObject::invokeMethod(
        this, [this, back] { back->setVisible(PageStack::of(this) && PageStack::of(this)->canPop()); },
        Qt::QueuedConnection);
    return header;
}

QWidget *NotificationsScreen::buildEmpty()
{
    auto *empty = new QWidget;
    auto *column = new QVBoxLayout(empty);
    column->setContentsMargins(kPageMargin, 100, kPageMargin, 24);
    column->setSpacing(10);
    auto *bell = new IconTile(OutlineIcon::bell, AppColors::textMuted, AppColors::tile, 72, 34, 36);
    column->addWidget(bell, 0, Qt::AlignHCenter);
    QLabel *title = textLabel(QStringLiteral("No notifications yet"), {18, QFont::Bold, AppColors::ink});
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    QLabel *line = textLabel(QStringLiteral("We'll let you know when something needs your attention."),
                             {14, QFont::Normal, AppColors::textSecondary}, true);
    line->setAlignment(Qt::AlignHCenter);
    column->addWidget(line);
    column->addStretch(1);
    return empty;
}

QList<NotificationTile *> NotificationsScreen::tiles() const
{
    return m_listColumn->findChildren<NotificationTile *>(Qt::FindDirectChildrenOnly);
}

NotificationsScreen::BodyState NotificationsScreen::bodyState() const
{
    // Index 0 is the spinner page, following the order set up in the constructor.
    if (m_body->currentIndex() == 0)
        return BodyState::loading;
    return m_body->currentWidget() == m_listScroll ? BodyState::list : BodyState::empty;
}

void NotificationsScreen::refresh()
{
    // Runs on every changed signal: the buttons are set first, then the tiles, then the body page.
    m_markAll->setLoading(m_controller->markingAll());
    // Pulling cannot start while loading: the pull area is not there then.
    m_refresh->setEnabled(!m_controller->loading());
    // Tiles are rebuilt even while the spinner page is showing, so the list is already current
    // when the body switches to it.
    rebuildList();
    if (m_controller->loading())
        m_body->setCurrentIndex(0);
    else
        m_body->setCurrentWidget(m_controller->items().isEmpty() ? m_emptyScroll : m_listScroll);
}

void NotificationsScreen::rebuildList()
{
    // The old tiles are collected before any new ones exist, so only those are removed.
    const QList<NotificationTile *> old = tiles();
    const QList<NotificationItem> &items = m_controller->items();
    // Every tile is rebuilt from the current list, so a tap always finds the item at its place.
    for (NotificationTile *tile : old) {
        // Later: the tap that led here may still be running in this tile.
        tile->hide();
        // Detaching the tile from the column removes it from tiles() and from the layout at once,
        // even though its deletion waits.
        tile->setParent(nullptr);
        tile->deleteLater();
    }
    for (int index = 0; index < items.size(); ++index) {
        // Each tile keeps its own copy of the item in m_item. The tap passes only the index into
        // the controller's current list.
        auto *tile = new NotificationTile(items.at(index), m_listColumn);
        connect(tile, &QAbstractButton::clicked, m_controller,
                [this, index] { m_controller->onTapItem(index); });
        m_listLayout->insertWidget(index, tile);
    }
}

void NotificationsScreen::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // A plain QWidget does not fill its own background, so the page colour is painted here.
    painter.fillRect(rect(), AppColors::pageBackground);
}

} // namespace tamsu
