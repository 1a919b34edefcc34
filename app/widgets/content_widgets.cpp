/*
 * Paints the small building blocks of the content screens with QPainter: rounded panels, buttons
 * that swap their icon and label for a spinner while loading, tinted icon squares and list rows
 * with an optional trailing widget. Each widget keeps its colours and sizes in members or a Look
 * struct and repaints from them in paintEvent, so setters store the value and call update(),
 * adding updateGeometry() when the size hint depends on it. Child widgets (the spinner, a row's
 * trailing element) are placed by hand from resizeEvent rather than by a layout. Free helpers
 * build labels, scroll areas and the back button with preset looks.
 */
#include "widgets/content_widgets.h"

#include "ui/app_colors.h"
#include "ui/focus_ring.h"
#include "widgets/spinner.h"

#include <QPainter>
#include <QPainterPath>

namespace tamsu {

RoundedPanel::RoundedPanel(const QColor &background, const QColor &border, qreal radius, QWidget *parent)
    : QWidget(parent)
    , m_background(background)
    , m_border(border)
    , m_radius(radius)
{
}

void RoundedPanel::setBorder(const QColor &border)
{
    m_border = border;
    update();
}

void RoundedPanel::setBackground(const QColor &background)
{
    m_background = background;
    update();
}

void RoundedPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Insetting by half a pixel centres the 1-pixel border on whole pixels, so antialiasing draws
    // it crisp and it is not clipped at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // A fully transparent border draws no pen at all rather than an invisible one.
    painter.setPen(m_border.alpha() ? QPen(m_border, 1) : Qt::NoPen);
    painter.setBrush(m_background);
    painter.drawRoundedRect(box, m_radius, m_radius);
}

// The spinner is created once in the look's foreground colour and stays hidden until setLoading;
// setLook does not recolour it.
ContentButton::ContentButton(const QString &text, std::optional<OutlineIcon> icon, const Look &look,
                             QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(icon)
    , m_look(look)
    , m_spinner(new Spinner(look.foreground, 20, 2.2, this))
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    FocusRing::attach(this, look.radius);
    // The height comes from the look and is fixed; only the width follows the layout.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_spinner->hide();
}

void ContentButton::setLoading(bool loading)
{
    // Repeated calls with the same state do nothing.
    if (m_loading == loading)
        return;
    m_loading = loading;
    m_spinner->setVisible(loading);
    // Ignoring mouse events while loading keeps further taps from reaching the button until
    // loading ends.
    setAttribute(Qt::WA_TransparentForMouseEvents, loading);
    placeSpinner();
    update();
}

void ContentButton::setLook(const Look &look)
{
    m_look = look;
    // The size hint depends on the look's padding, height, icon size and font, so the layout must
    // ask again.
    updateGeometry();
    update();
}

// Width is both paddings plus the icon, an 8-pixel gap only when there is both icon and text, plus
// the text advance, never below minimumWidth; padding 18, icon 20 and text 60 wide give 36 + 28 +
// 60 = 124.
QSize ContentButton::sizeHint() const
{
    const QFontMetrics metrics(m_look.text.font());
    int width = 2 * m_look.horizontalPadding;
    if (m_icon)
        width += m_look.iconSize + (text().isEmpty() ? 0 : 8);
    width += metrics.horizontalAdvance(text());
    return QSize(std::max(width, m_look.minimumWidth), m_look.height);
}

QSize ContentButton::minimumSizeHint() const
{
    // Lets layouts squeeze the button down to a square of the look's height, or to its natural
    // width if that is smaller.
    return QSize(std::min(sizeHint().width(), m_look.height), m_look.height);
}

void ContentButton::resizeEvent(QResizeEvent *)
{
    placeSpinner();
}

void ContentButton::placeSpinner()
{
    const QSize size = m_spinner->sizeHint();
    // Centred with integer division, so an odd leftover pixel falls to the right and bottom.
    m_spinner->setGeometry(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
}

void ContentButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool enabled = isEnabled();
    // Disabled buttons switch to the look's own disabled colours instead of fading the normal
    // ones.
    const QColor fill = enabled ? m_look.background : m_look.disabledBackground;
    const QColor ink = enabled ? m_look.foreground : m_look.disabledForeground;
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(m_look.border.alpha() ? QPen(m_look.border, 1) : Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(box, m_look.radius, m_look.radius);
    // While loading only the box is drawn; the spinner child sits in the middle instead of the
    // content.
    if (m_loading)
        return;
    const QFont font = m_look.text.font();
    const QFontMetrics metrics(font);
    const int textWidth = metrics.horizontalAdvance(text());
    const int gap = m_icon && !text().isEmpty() ? 8 : 0;
    const int contentWidth = (m_icon ? m_look.iconSize : 0) + gap + textWidth;
    // Icon, gap and text are centred as one block; x starts at the block's left edge and moves
    // past the icon.
    qreal x = (width() - contentWidth) / 2.0;
    if (m_icon) {
        const qreal top = (height() - m_look.iconSize) / 2.0;
        paintOutlineIcon(painter, *m_icon, QRectF(x, top, m_look.iconSize, m_look.iconSize), ink);
        x += m_look.iconSize + gap;
    }
    painter.setFont(font);
    painter.setPen(ink);
    // The extra pixel leaves room for rounding of the measured advance.
    painter.drawText(QRectF(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

TintedIcon::TintedIcon(OutlineIcon icon, const QColor &iconColor, const QColor &background, int size,
                       int iconSize, qreal radius, QWidget *parent)
    : QWidget(parent)
    , m_icon(icon)
    , m_iconColor(iconColor)
    , m_background(background)
    , m_iconSize(iconSize)
    , m_radius(radius)
{
    // The widget is a fixed square; the icon size is separate and drawn centred inside it.
    setFixedSize(size, size);
}

void TintedIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_background);
    painter.drawRoundedRect(rect(), m_radius, m_radius);
    // One offset serves both axes because the constructor made the widget square.
    const qreal offset = (width() - m_iconSize) / 2.0;
    paintOutlineIcon(painter, m_icon, QRectF(offset, offset, m_iconSize, m_iconSize), m_iconColor);
}

// Plain text format keeps strings that look like markup from being rendered as rich text; the
// colour goes through the palette's WindowText role.
QLabel *textLabel(const QString &text, const TextStyle &style, bool wrap, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(style.font());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, style.color);
    label->setPalette(palette);
    label->setWordWrap(wrap);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QScrollArea *pageScrollArea(QWidget *content, QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    // Tab goes through the page's controls, not to the area itself; keys its controls leave
    // unused still scroll it.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setFrameShape(QFrame::NoFrame);
    // A resizable widget tracks the viewport width, which together with the hidden horizontal bar
    // leaves only vertical scrolling.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Neither the viewport nor the content fills a background, so the page behind shows through.
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(content);
    // After setWidget, which turns it on.
    content->setAutoFillBackground(false);
    return scroll;
}

// Zero padding and a fixed 42 square centre the 20-pixel arrow with no text; the tooltip and
// accessible name stand in for the missing label.
ContentButton *backTileButton(QWidget *parent)
{
    ContentButton::Look look;
    look.background = Qt::white;
    look.foreground = AppColors::ink;
    look.border = AppColors::border;
    look.radius = 12;
    look.height = 42;
    look.minimumWidth = 42;
    look.horizontalPadding = 0;
    look.iconSize = 20;
    auto *button = new ContentButton(QString(), OutlineIcon::back, look, parent);
    button->setFixedSize(42, 42);
    button->setToolTip(QStringLiteral("Back"));
    button->setAccessibleName(QStringLiteral("Back"));
    button->setObjectName(QStringLiteral("backButton"));
    return button;
}

} // namespace tamsu

namespace tamsu {

namespace {
// Row metrics shared by placement and painting: height 56, side padding 16, icon box 36.
constexpr int kRowHeight = 56;
constexpr int kRowPadding = 16;
constexpr int kRowIconBox = 36;
} // namespace

ListRow::ListRow(OutlineIcon icon, const QString &label, const Look &look, QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(icon)
    , m_look(look)
{
    setText(label);
    // WA_Hover makes the row repaint on enter and leave, which the underMouse() tint in paintEvent
    // relies on.
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    FocusRing::attach(this, 0);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ListRow::setTrailing(QWidget *trailing)
{
    // The row owns the trailing element, so the previous one is deleted before the new one is
    // taken.
    delete m_trailing;
    m_trailing = trailing;
    if (m_trailing) {
        // Reparenting hides a widget, hence the explicit show.
        m_trailing->setParent(this);
        m_trailing->show();
    }
    placeTrailing();
    update();
}

void ListRow::setLabel(const QString &label)
{
    setText(label);
    update();
}

QSize ListRow::sizeHint() const
{
    return QSize(280, kRowHeight);
}

void ListRow::resizeEvent(QResizeEvent *)
{
    placeTrailing();
}

void ListRow::placeTrailing()
{
    if (!m_trailing)
        return;
    const QSize size = m_trailing->sizeHint();
    // Placed at its own size hint, right-aligned inside the padding and centred vertically.
    m_trailing->setGeometry(
        QRect(QPoint(width() - kRowPadding - size.width(), (height() - size.height()) / 2), size));
}

void ListRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (underMouse() && isEnabled())
        painter.fillRect(rect(), QColor(0, 0, 0, 8));
    // Without a background no box is drawn, but the icon keeps the same 36-pixel slot so labels
    // line up either way.
    const bool boxed = m_look.iconBackground.alpha() > 0;
    const QRectF iconBox(kRowPadding, (height() - kRowIconBox) / 2.0, kRowIconBox, kRowIconBox);
    if (boxed) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_look.iconBackground);
        painter.drawRoundedRect(iconBox, 10, 10);
    }
    // Inset by 8 on each side, the icon is 20 pixels inside the 36-pixel box.
    paintOutlineIcon(painter, m_icon, iconBox.adjusted(8, 8, -8, -8), m_look.iconColor);
    // The label starts 14 pixels after the icon box: 16 + 36 + 14 = 66.
    const int left = kRowPadding + kRowIconBox + 14;
    int right = width() - kRowPadding;
    // A trailing element takes the chevron's place; on a 320-wide row with a chevron, right starts
    // at 304, the chevron fills 286 to 304 and the label ends at 278.
    if (m_trailing)
        right -= m_trailing->sizeHint().width() + 8;
    else if (m_look.chevron) {
        paintOutlineIcon(painter, OutlineIcon::chevronRight,
                         QRectF(right - 18, (height() - 18) / 2.0, 18, 18), AppColors::textMuted);
        right -= 26;
    }
    const TextStyle style{15, QFont::DemiBold, m_look.labelColor};
    painter.setFont(style.font());
    painter.setPen(style.color);
    const QFontMetrics metrics(style.font());
    // The label is elided to the space between left and right so it never runs under the trailing
    // element or chevron.
    painter.drawText(QRect(left, 0, right - left, height()), Qt::AlignVCenter | Qt::AlignLeft,
                     metrics.elidedText(text(), Qt::ElideRight, right - left));
}

} // namespace tamsu
