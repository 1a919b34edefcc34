/*
 * Places a page body in a row and, on tablets, puts a SideNav before it that repeats an
 * AppBottomNav's Create button and destinations beside the page. AppNavFrame::rebuild runs at
 * construction, on window size changes and on setCompact, and replaces the side navigation
 * whenever the tablet test or the extended/narrow choice changes. SideNav forwards each tap to the
 * same AppBottomNav action the bottom bar uses and follows its changed signal for the Create
 * state. SideNavItem and WideCreateButton paint the side navigation's parts; the latter fades
 * between its disabled and enabled colours.
 */
#include "widgets/app_nav_frame.h"

#include "ui/app_colors.h"
#include "ui/box_shadow.h"
#include "ui/focus_ring.h"
#include "ui/responsive.h"
#include "ui/svg_icon.h"
#include "ui/tab_cycle.h"
#include "ui/theme.h"
#include "ui/tooltip.h"
#include "ui/window_size_watcher.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tamsu {

namespace {

const QColor kGreyText = QColor::fromRgba(0xFF6B7280);
const QColor kDisabledFill = QColor::fromRgba(0xFFF1F3F6);
const QColor kDisabledInk = QColor::fromRgba(0xFF9CA3AF);

// Linear blend per channel, alpha included: t 0 gives `from`, 1 gives `to`, 0.5 the midpoint; t is
// not clamped.
QColor mix(const QColor &from, const QColor &to, qreal t)
{
    return QColor::fromRgbF(
        from.redF() + (to.redF() - from.redF()) * t, from.greenF() + (to.greenF() - from.greenF()) * t,
        from.blueF() + (to.blueF() - from.blueF()) * t, from.alphaF() + (to.alphaF() - from.alphaF()) * t);
}

// "TAMSU" in heavy ink letters followed by an amber ".".
QLabel *wordmark(int pixelSize, QWidget *parent)
{
    auto *label = new QLabel(parent);
    // Rich text, so each span can carry its own colour.
    label->setTextFormat(Qt::RichText);
    label->setFont(Theme::font(pixelSize, QFont::Black, 1));
    label->setText(QStringLiteral("<span style=\"color:%1\">TAMSU</span><span style=\"color:%2\">.</span>")
                       .arg(AppColors::ink.name(), AppColors::amber.name()));
    return label;
}

} // namespace

// ---- AppNavFrame ----

AppNavFrame::AppNavFrame(AppBottomNav *navigation, QWidget *body, bool compact, QWidget *parent)
    : QWidget(parent)
    , m_navigation(navigation)
    , m_body(body)
    , m_compact(compact)
    , m_row(new QHBoxLayout(this))
{
    setObjectName(QStringLiteral("appNavFrame"));
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(0);
    // Stretch 1 gives the body all the width the fixed-width side navigation leaves.
    m_row->addWidget(body, 1);
    // A window size change can cross the tablet or extended thresholds, so the frame re-evaluates
    // on each one.
    connect(new WindowSizeWatcher(this), &WindowSizeWatcher::changed, this, &AppNavFrame::rebuild);
    rebuild();
}

SideNav *AppNavFrame::sideNav() const
{
    return m_sideNav;
}

void AppNavFrame::setCompact(bool compact)
{
    if (compact == m_compact)
        return;
    m_compact = compact;
    rebuild();
}

void AppNavFrame::rebuild()
{
    const bool tablet = Responsive::isTablet(this);
    // Extended needs both a non-compact frame and room for it as Responsive judges; otherwise the
    // side navigation is narrow.
    const bool extended = !m_compact && Responsive::extendedSideNav(this);
    // An existing navigation that still fits is kept. A tablet with a matching navigation returns
    // here, a phone with one has it removed below, and a phone with none does nothing.
    if (m_sideNav && tablet && m_sideNav->extended() == extended)
        return;
    if (m_sideNav) {
        // The change may come from inside the old navigation's own events (a click on one of its
        // items, its queued show): it leaves the frame now and is deleted once they are done.
        m_sideNav->hide();
        m_row->removeWidget(m_sideNav);
        m_sideNav->setParent(nullptr);
        m_sideNav->deleteLater();
        m_sideNav = nullptr;
    }
    // Without a bar to mirror, no side navigation is made, even on a tablet.
    if (tablet && m_navigation) {
        m_sideNav = new SideNav(m_navigation, extended, this);
        m_row->insertWidget(0, m_sideNav);
        // Made after the page, it still comes first for Tab, as it stands first in the row.
        tabOrderBefore(m_sideNav, m_body);
        // Shown now rather than on the layout's queued show, so that the frame's content takes
        // its new width with the next layout pass, not a turn later after it has been built at
        // the old one (a web view in it would draw its whole frame twice).
        if (isVisible())
            m_sideNav->show();
    }
}

// ---- SideNav ----

SideNav::SideNav(AppBottomNav *nav, bool extended, QWidget *parent)
    : QWidget(parent)
    , m_nav(nav)
    , m_extended(extended)
{
    setObjectName(QStringLiteral("sideNav"));
    // The width is fixed at extendedWidth or narrowWidth, and the height follows the frame.
    setFixedWidth(extended ? extendedWidth : narrowWidth);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);

    // The column sits in a vertical scroll area, so its items stay reachable by scrolling when the
    // window is shorter than the column.
    auto *scroll = new QScrollArea(this);
    // Tab goes through the navigation's controls, not to the area itself.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setFrameShape(QFrame::NoFrame);
    // widgetResizable makes the column take the viewport's width, with horizontal scrolling off.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With no fill of its own, the viewport lets SideNav's white background through.
    scroll->viewport()->setAutoFillBackground(false);
    auto *outer = new QVBoxLayout(this);
    // The right pixel is the border.
    outer->setContentsMargins(0, 0, 1, 0);
    outer->addWidget(scroll);

    // Parentless until setWidget below takes it into the scroll area.
    auto *column = new QWidget;
    column->setAutoFillBackground(false);
    auto *layout = new QVBoxLayout(column);
    // Narrow items are centred; extended items get no alignment, so their Expanding policy fills
    // the width.
    const Qt::Alignment align = extended ? Qt::Alignment() : Qt::AlignHCenter;
    layout->setContentsMargins(extended ? 18 : 12, 24, extended ? 18 : 12, 24);
    layout->setSpacing(8);
    layout->addWidget(brand(), 0, extended ? Qt::AlignLeft : Qt::AlignHCenter);
    layout->addSpacing(20);

    // Up and Down (or Left and Right) move through Create and the destinations.
    auto *arrows = new ArrowKeyGroup(this);
    if (extended) {
        auto *create = new WideCreateButton(nav->createEnabled(), column);
        create->setObjectName(QStringLiteral("sideCreateButton"));
        // Taps go to the bar's create() with this button as context; create() itself ignores them
        // while Create is disabled.
        connect(create, &QAbstractButton::clicked, this, [this, create] {
            if (m_nav)
                m_nav->create(create);
        });
        // With the button as the context object, the connection ends when the button is destroyed;
        // each changed re-reads the state.
        connect(nav, &AppBottomNav::changed, create,
                [nav, create] { create->setCreateEnabled(nav->createEnabled()); });
        layout->addWidget(create);
        arrows->add(create);
    } else {
        auto *create = new CreateButton(nav->createEnabled(), column);
        create->setObjectName(QStringLiteral("sideCreateButton"));
        // Only the narrow form, which shows no label, gets a tooltip.
        Tooltip::install(create, QStringLiteral("Start TAMSU Studio"));
        connect(create, &QAbstractButton::clicked, this, [this, create] {
            if (m_nav)
                m_nav->create(create);
        });
        connect(nav, &AppBottomNav::changed, create,
                [nav, create] { create->setCreateEnabled(nav->createEnabled()); });
        layout->addWidget(create, 0, Qt::AlignHCenter);
        arrows->add(create);
    }
    layout->addSpacing(20);

    // Items follow the order of destinations(), are selected by the bar's current tab and are
    // named e.g. "sideItemLibrary".
    for (const AppBottomNav::Destination &destination : AppBottomNav::destinations()) {
        auto *item = new SideNavItem(destination.icon, destination.label, destination.tab == nav->current(),
                                     extended, column);
        item->setObjectName(QStringLiteral("sideItem") + destination.label);
        arrows->add(item);
        // Calls the same member pointer the bottom bar uses, on m_nav, with the tapped item as
        // context.
        connect(item, &QAbstractButton::clicked, this, [this, item, onTap = destination.onTap] {
            if (m_nav)
                (m_nav->*onTap)(item);
        });
        layout->addWidget(item, 0, align);
    }
    // The stretch keeps the items at the top of a tall column.
    layout->addStretch(1);
    scroll->setWidget(column);
    // The scroll area paints its page by default; the white column shows through instead.
    column->setAutoFillBackground(false);
}

QWidget *SideNav::brand()
{
    if (m_extended) {
        QLabel *label = wordmark(26, this);
        label->setObjectName(QStringLiteral("sideBrandWordmark"));
        return label;
    }
    auto *icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("sideBrandIcon"));
    icon->setFixedSize(40, 40);
    icon->setPixmap(svgIcon(QStringLiteral(":/assets/app_icon.svg"), 40));
    return icon;
}

void SideNav::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    // The last pixel column is the border, left free by the layout's 1 px right margin.
    painter.fillRect(QRect(width() - 1, 0, 1, height()), AppColors::border);
}

// ---- SideNavItem ----

SideNavItem::SideNavItem(const QString &icon, const QString &label, bool selected, bool extended,
                         QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(icon)
    , m_selected(selected)
    , m_extended(extended)
{
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setFont(Theme::font(extended ? 14 : 11, selected ? QFont::ExtraBold : QFont::DemiBold));
    if (extended) {
        setFixedHeight(46);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        // Narrow items have a fixed 68×58 size; extended ones have only a fixed 46 px height and
        // take the column's width.
        setFixedSize(68, 58);
    }
    FocusRing::attach(this, extended ? 12 : 16);
}

QSize SideNavItem::sizeHint() const
{
    // Matches the fixed sizes; 196 is only the extended item's preferred width.
    return m_extended ? QSize(196, 46) : QSize(68, 58);
}

void SideNavItem::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = m_selected ? AppColors::ink : kGreyText;
    painter.setPen(Qt::NoPen);
    // Extended: an amberTint rounded highlight over the whole item when selected, and the 21 px
    // icon 14 px from the left, vertically centred (y 12.5 at height 46). The label runs from x 47
    // (14 + 21 + 12) to the right edge.
    if (m_extended) {
        if (m_selected) {
            painter.setBrush(AppColors::amberTint);
            painter.drawRoundedRect(rect(), 12, 12);
        }
        const int iconSize = 21;
        painter.drawPixmap(QPointF(14, (height() - iconSize) / 2.0), svgIcon(m_icon, iconSize, colour));
        painter.setPen(colour);
        painter.setFont(font());
        painter.drawText(QRect(14 + iconSize + 12, 0, width() - 14 - iconSize - 12, height()),
                         Qt::AlignVCenter | Qt::AlignLeft, text());
        return;
    }
    // Narrow: a centred 52×32 pill 2 px from the top, so in a 68 px item its left edge is at 8.
    // The icon is centred in the pill, and the label starts 4 px below it, at y 38.
    const QRectF pill((width() - 52) / 2.0, 2, 52, 32);
    if (m_selected) {
        painter.setBrush(AppColors::amberTint);
        painter.drawRoundedRect(pill, 16, 16);
    }
    const int iconSize = 21;
    painter.drawPixmap(QPointF(pill.center().x() - iconSize / 2.0, pill.center().y() - iconSize / 2.0),
                       svgIcon(m_icon, iconSize, colour));
    painter.setPen(colour);
    painter.setFont(font());
    painter.drawText(QRectF(0, pill.bottom() + 4, width(), height() - pill.bottom() - 4),
                     Qt::AlignHCenter | Qt::AlignTop, text());
}

// ---- WideCreateButton ----

WideCreateButton::WideCreateButton(bool enabled, QWidget *parent)
    : QAbstractButton(parent)
    , m_glow(new DropShadow(this, {}, radius))
{
    setText(QStringLiteral("Create"));
    setFont(Theme::font(15, QFont::Bold));
    setFixedHeight(buttonHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    FocusRing::attach(this, radius);
    // Each animation step stores m_amount, the 0 to 1 blend towards the enabled colours, and
    // repaints.
    m_change.setDuration(200);
    connect(&m_change, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_amount = value.toReal();
        update();
    });
    // Starting at the target makes the first animation run from a value to itself, so a new button
    // shows its state without a fade.
    m_amount = enabled ? 1 : 0;
    setCreateEnabled(enabled);
}

void WideCreateButton::setCreateEnabled(bool enabled)
{
    m_enabled = enabled;
    setEnabled(enabled);
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    m_glow->setShadows(enabled ? AppColors::accentShadow(16, 6) : QList<BoxShadow>{});
    // Restarting from the current m_amount means a change during a fade turns back from where it
    // stands, e.g. from 0.5 down to 0, still over 200 ms.
    m_change.stop();
    m_change.setStartValue(m_amount);
    m_change.setEndValue(enabled ? 1.0 : 0.0);
    m_change.start();
}

void WideCreateButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(mix(kDisabledFill, AppColors::amber, m_amount));
    painter.drawRoundedRect(rect(), radius, radius);
    // While pressed, a faint black layer darkens the fill.
    if (isDown()) {
        painter.setBrush(QColor(0, 0, 0, 20));
        painter.drawRoundedRect(rect(), radius, radius);
    }
    const QColor ink = mix(kDisabledInk, AppColors::ink, m_amount);
    const int iconSize = 20;
    const QFontMetrics metrics(font());
    // Icon, an 8 px gap and the text are centred as one block: 60 px of text in a 196 px button
    // gives 88 px of content starting at x 54.
    const int contentWidth = iconSize + 8 + metrics.horizontalAdvance(text());
    const qreal left = (width() - contentWidth) / 2.0;
    painter.drawPixmap(QPointF(left, (height() - iconSize) / 2.0),
                       svgIcon(QStringLiteral(":/assets/icons/plus.svg"), iconSize, ink));
    painter.setPen(ink);
    painter.setFont(font());
    painter.drawText(QRectF(left + iconSize + 8, 0, contentWidth, height()), Qt::AlignVCenter | Qt::AlignLeft,
                     text());
}

} // namespace tamsu
