/*
 * Builds the phone bottom bar: evenly spread NavItems for Home, Library and Alerts, with a
 * CreateButton between Library and Alerts. Each tap calls one of the bar's action methods with the
 * tapped widget as context. The actions run a callback given at construction or later, pop the
 * page stack found from that context, or emit tabChosen for the owner to handle. A window size
 * watcher hides the bar on tablets. The setters emit changed, so a side navigation built from the
 * same bar can follow.
 */
#include "widgets/app_bottom_nav.h"

#include "ui/app_colors.h"
#include "ui/box_shadow.h"
#include "ui/focus_ring.h"
#include "ui/page_stack.h"
#include "ui/responsive.h"
#include "ui/snack_bar.h"
#include "ui/svg_icon.h"
#include "ui/theme.h"
#include "ui/window_size_watcher.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace tamsu {

namespace {

const QColor kInactive = QColor::fromRgba(0xFF9CA3AF);
const QColor kDisabledFill = QColor::fromRgba(0xFFF1F3F6);

} // namespace

// none, and any value outside the enum, fall through to "AppNavTab.none".
QString toString(AppNavTab tab)
{
    switch (tab) {
    case AppNavTab::home:
        return QStringLiteral("AppNavTab.home");
    case AppNavTab::library:
        return QStringLiteral("AppNavTab.library");
    case AppNavTab::alerts:
        return QStringLiteral("AppNavTab.alerts");
    case AppNavTab::none:
        break;
    }
    return QStringLiteral("AppNavTab.none");
}

// ---- AppBottomNav ----

AppBottomNav::AppBottomNav(AppNavTab current, Action onCreate, bool createEnabled, Action onHome,
                           QWidget *parent)
    : QWidget(parent)
    , m_current(current)
    , m_onCreate(std::move(onCreate))
    , m_createEnabled(createEnabled)
    , m_onHome(std::move(onHome))
{
    setObjectName(QStringLiteral("appBottomNav"));
    // With the 8 px row margins, the 74 px bar leaves 58 px of height for the items.
    setFixedHeight(barHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setSnackBarAnchor(this);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(0);
    auto *arrows = new ArrowKeyGroup(this);
    // Each item is selected when its tab is the bar's current one and is named after its label,
    // e.g. "navItemHome".
    const auto addItem = [&](const Destination &destination) {
        auto *item = new NavItem(destination.icon, destination.label, destination.tab == m_current, this);
        item->setObjectName(QStringLiteral("navItem") + destination.label);
        arrows->add(item);
        // The tapped item is passed as context, so the action finds the page stack from the widget
        // that was tapped.
        connect(item, &QAbstractButton::clicked, this,
                [this, item, onTap = destination.onTap] { (this->*onTap)(item); });
        // A stretch before every widget and one after the last, five for four widgets, space them
        // evenly across the bar.
        row->addStretch(1);
        row->addWidget(item);
    };
    // Create is added between the second and third destination so it sits in the middle of the
    // row.
    addItem(destinations().at(0));
    addItem(destinations().at(1));
    m_createButton = new CreateButton(m_createEnabled, this);
    m_createButton->setObjectName(QStringLiteral("navCreateButton"));
    arrows->add(m_createButton);
    connect(m_createButton, &QAbstractButton::clicked, this, [this] { create(m_createButton); });
    row->addStretch(1);
    row->addWidget(m_createButton);
    addItem(destinations().at(2));
    row->addStretch(1);
    // A cast shadow upwards along the top of the bar.
    new DropShadow(this, AppColors::cardShadow(14, -2), cornerRadius);

    connect(new WindowSizeWatcher(this), &WindowSizeWatcher::changed, this, &AppBottomNav::followWindow);
    // Applied once now; with no parent yet it does nothing, and a later window size change applies
    // it.
    followWindow();
}

const QList<AppBottomNav::Destination> &AppBottomNav::destinations()
{
    // Built on the first call and shared; the constructor picks entries by index, so reordering
    // moves items around Create.
    static const QList<Destination> list{
        {AppNavTab::home, QStringLiteral(":/assets/icons/grid.svg"), QStringLiteral("Home"),
         &AppBottomNav::goHome},
        {AppNavTab::library, QStringLiteral(":/assets/icons/photo_library.svg"), QStringLiteral("Library"),
         &AppBottomNav::goLibrary},
        {AppNavTab::alerts, QStringLiteral(":/assets/icons/bell.svg"), QStringLiteral("Alerts"),
         &AppBottomNav::goAlerts},
    };
    return list;
}

void AppBottomNav::setCreateEnabled(bool enabled)
{
    // Setting the same value emits nothing.
    if (enabled == m_createEnabled)
        return;
    m_createEnabled = enabled;
    m_createButton->setCreateEnabled(enabled);
    // changed lets the side navigation's Create button take the new state.
    Q_EMIT changed();
}

void AppBottomNav::setOnCreate(Action onCreate)
{
    m_onCreate = std::move(onCreate);
    // Emitted even when the callback is unchanged.
    Q_EMIT changed();
}

void AppBottomNav::setOnHome(Action onHome)
{
    m_onHome = std::move(onHome);
    Q_EMIT changed();
}

bool AppBottomNav::drawsBar() const
{
    return !Responsive::isTablet(this);
}

void AppBottomNav::followWindow()
{
    // On tablets the side navigation takes over and the bar takes no room. A bar not yet placed
    // in a page is left alone, so it never shows as a window of its own.
    if (parentWidget())
        setVisible(drawsBar());
}

PageTransition AppBottomNav::routeTransition(const QWidget *context)
{
    return Responsive::isTablet(context) ? PageTransition::fade(std::chrono::milliseconds(180))
                                         : PageTransition::platformDefault();
}

void AppBottomNav::pushPage(QWidget *context, QWidget *page)
{
    PageStack *stack = PageStack::of(context);
    if (!stack) {
        delete page;
        return;
    }
    stack->push(page, routeTransition(context));
}

void AppBottomNav::goHome(QWidget *context)
{
    // A given onHome runs even when Home is already the current tab; only the fallback checks the
    // tab.
    if (m_onHome) {
        m_onHome();
        return;
    }
    if (m_current == AppNavTab::home)
        return;
    if (PageStack *stack = PageStack::of(context))
        stack->popUntilFirst();
}

void AppBottomNav::goLibrary(QWidget *context)
{
    // Tapping the tab that a page already belongs to does nothing.
    if (m_current != AppNavTab::library)
        Q_EMIT tabChosen(AppNavTab::library, context);
}

void AppBottomNav::goAlerts(QWidget *context)
{
    if (m_current != AppNavTab::alerts)
        Q_EMIT tabChosen(AppNavTab::alerts, context);
}

void AppBottomNav::create(QWidget *context)
{
    // The check sits here as well as in the button, so a side navigation calling create() directly
    // is also held to the disabled state.
    if (!m_createEnabled)
        return;
    if (m_onCreate) {
        m_onCreate();
        return;
    }
    // Without onCreate, Create goes back to the stack's first page, with no check of the current
    // tab.
    if (PageStack *stack = PageStack::of(context))
        stack->popUntilFirst();
}

void AppBottomNav::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The box reaches cornerRadius below the widget, so its lower rounded corners are clipped and
    // only the top corners show round. The half-pixel offset puts the 1 px border on the top pixel
    // row; for height 74 the path spans y 0.5 to 96.
    const QRectF box = QRectF(rect()).adjusted(0, 0.5, 0, cornerRadius);
    QPainterPath path;
    path.addRoundedRect(box, cornerRadius, cornerRadius);
    painter.setPen(QPen(AppColors::border, 1));
    painter.setBrush(Qt::white);
    painter.drawPath(path);
}

// ---- NavItem ----

NavItem::NavItem(const QString &icon, const QString &label, bool selected, QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(icon)
    , m_selected(selected)
{
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setFont(Theme::font(10, selected ? QFont::ExtraBold : QFont::DemiBold));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    FocusRing::attach(this, 14);
}

void NavItem::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // From the top: a 22 px icon at y 6, the 4 px amber dot at y 30 when selected, and the label
    // from y 36. In a 64 px wide item the icon's left edge is at 21 and the dot's at 30.
    const QColor colour = m_selected ? AppColors::ink : kInactive;
    const int iconSize = 22;
    const qreal left = (width() - iconSize) / 2.0;
    const qreal top = 6;
    painter.drawPixmap(QPointF(left, top), svgIcon(m_icon, iconSize, colour));
    if (m_selected) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppColors::amber);
        painter.drawEllipse(QRectF(width() / 2.0 - 2, top + iconSize + 2, 4, 4));
    }
    painter.setPen(colour);
    painter.setFont(font());
    painter.drawText(QRectF(0, top + iconSize + 8, width(), height() - top - iconSize - 8),
                     Qt::AlignHCenter | Qt::AlignTop, text());
}

// ---- CreateButton ----

CreateButton::CreateButton(bool enabled, QWidget *parent)
    : QAbstractButton(parent)
    , m_glow(new DropShadow(this, {}, radius))
{
    setFixedSize(extent, extent);
    setAccessibleName(QStringLiteral("Create"));
    FocusRing::attach(this, radius);
    // Applies the enabled state, cursor and glow from the start, through the same path as later
    // changes.
    setCreateEnabled(enabled);
}

void CreateButton::setCreateEnabled(bool enabled)
{
    m_enabled = enabled;
    // setEnabled(false) is what makes the button ignore clicks; m_enabled drives the fill and icon
    // colours.
    setEnabled(enabled);
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    m_glow->setShadows(enabled ? AppColors::accentShadow(16, 6) : QList<BoxShadow>{});
    update();
}

void CreateButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_enabled ? AppColors::amber : kDisabledFill);
    painter.drawRoundedRect(rect(), radius, radius);
    const int iconSize = 28;
    // The 28 px plus is centred: in the 54 px square its top-left corner is at 13, 13.
    painter.drawPixmap(
        QPointF((width() - iconSize) / 2.0, (height() - iconSize) / 2.0),
        svgIcon(QStringLiteral(":/assets/icons/plus.svg"), iconSize, m_enabled ? AppColors::ink : kInactive));
}

} // namespace tamsu
