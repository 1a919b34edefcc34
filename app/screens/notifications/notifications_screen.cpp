/*
 * Builds the notifications screen: a header with a back tile, the titles, a refresh button and a
 * mark-all button, above a stacked body whose pages are a spinner, the NotificationList in a
 * scroll area and an empty-state page, with the app navigation beside or below. The
 * NotificationsController holds the data; every changed signal runs refresh, which picks the body
 * page from the loading state and the item count and hands the items to the list. The first load
 * and the back tile's visibility are both queued, so they are decided once the screen sits in its
 * page stack.
 */
#include "screens/notifications/notifications_screen.h"

#include "screens/home/app_nav_tabs.h"
#include "ui/app_colors.h"
#include "ui/centered_max_width.h"
#include "ui/page_stack.h"
#include "widgets/app_nav_frame.h"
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

constexpr int kPageMargin = 20;

} // namespace

// ---- screen ----

NotificationsScreen::NotificationsScreen(QWidget *parent)
    : QWidget(parent)
    , m_controller(new NotificationsController(this))
    , m_page(new QWidget(this))
{
    setObjectName(QStringLiteral("notificationsScreen"));
    // Continuations of the controller's requests stop once this screen is no longer mounted.
    m_controller->setMountedCheck([this] { return isMounted(this); });

    auto *pageLayout = new QVBoxLayout(m_page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);
    // The header is held to the same maximum width as the list and the empty page.
    pageLayout->addWidget(new CenteredMaxWidth(buildHeader(), kMaxWidth));

    m_body = new QStackedWidget;
    m_spinner = new Spinner(AppColors::amber, 32, 3);
    auto *spinnerPage = new QWidget;
    auto *spinnerLayout = new QVBoxLayout(spinnerPage);
    spinnerLayout->addWidget(m_spinner, 0, Qt::AlignCenter);
    // The spinner page is index 0: bodyState and refresh both rely on that position.
    m_body->addWidget(spinnerPage);

    m_list = new NotificationList;
    m_listScroll = pageScrollArea(new CenteredMaxWidth(m_list, kMaxWidth));
    m_listScroll->setObjectName(QStringLiteral("notificationList"));
    // The list measures and places its rows against this scroll area's viewport.
    m_list->setScrollArea(m_listScroll);
    // The list shows exactly the controller's items, so a tapped row is the same index in the
    // controller.
    connect(m_list, &NotificationList::tapped, m_controller, &NotificationsController::onTapItem);
    m_body->addWidget(m_listScroll);

    m_emptyScroll = pageScrollArea(new CenteredMaxWidth(buildEmpty(), kMaxWidth));
    m_emptyScroll->setObjectName(QStringLiteral("notificationsEmpty"));
    m_body->addWidget(m_emptyScroll);
    pageLayout->addWidget(m_body, 1);

    // The navigation: beside the page on tablets, the bar below it on phones.
    m_navigation = new AppBottomNav(AppNavTab::alerts);
    openChosenTabs(m_navigation);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new AppNavFrame(m_navigation, m_page), 1);
    layout->addWidget(m_navigation);

    // The desktop's pull-to-refresh.
    auto *reload = new QShortcut(QKeySequence(Qt::Key_F5), this);
    // F5 works while the focus is anywhere inside this screen.
    reload->setContext(Qt::WidgetWithChildrenShortcut);
    connect(reload, &QShortcut::activated, this, [this] {
        // F5 during a load is ignored, matching the disabled refresh button.
        if (!m_controller->loading())
            m_controller->load();
    });

    connect(m_controller, &NotificationsController::changed, this, &NotificationsScreen::refresh);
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
    // Icon only, in a 36 px square; its accessible name gives it a label.
    m_refresh = new ContentButton(QString(), OutlineIcon::refresh, iconLook);
    m_refresh->setFixedSize(36, 36);
    m_refresh->setToolTip(QStringLiteral("Refresh (F5)"));
    m_refresh->setAccessibleName(QStringLiteral("Refresh"));
    m_refresh->setObjectName(QStringLiteral("refreshButton"));
    // refresh disables this button while loading, so a click cannot start a second load.
    connect(m_refresh, &QAbstractButton::clicked, m_controller, &NotificationsController::load);
    row->addWidget(m_refresh, 0, Qt::AlignVCenter);

    // The pill reuses the icon button's look, with text and a wider minimum.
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
    auto *bell = new TintedIcon(OutlineIcon::bell, AppColors::textMuted, AppColors::tile, 72, 34, 36);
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

NotificationsScreen::BodyState NotificationsScreen::bodyState() const
{
    // Index 0 is the spinner page.
    if (m_body->currentIndex() == 0)
        return BodyState::loading;
    return m_body->currentWidget() == m_listScroll ? BodyState::list : BodyState::empty;
}

void NotificationsScreen::refresh()
{
    // The button shows its loading state while the mark-all request is pending.
    m_markAll->setLoading(m_controller->markingAll());
    // Pulling cannot start while loading: the pull area is not there then.
    m_refresh->setEnabled(!m_controller->loading());
    // Loading wins over the items: the spinner shows even when the previous list is still held.
    QWidget *shown = m_controller->loading()           ? m_body->widget(0)
                     : m_controller->items().isEmpty() ? m_emptyScroll
                                                       : m_listScroll;
    // The page switches and the layout is redone only when the shown page actually changes.
    if (m_body->currentWidget() != shown) {
        m_body->setCurrentWidget(shown);
        // The page takes its size now, so the list knows which rows are in view.
        m_body->layout()->invalidate();
        m_body->layout()->activate();
    }
    // Only the tiles whose notification changed repaint.
    m_list->setItems(m_controller->items());
}

void NotificationsScreen::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Fills the whole screen with the page background behind every child.
    painter.fillRect(rect(), AppColors::pageBackground);
}

} // namespace tamsu
