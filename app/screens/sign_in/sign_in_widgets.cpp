/*
 * Draws and lays out the small custom controls of the sign-in steps: tap-able text, the amber
 * primary and verify buttons, the bordered input box, the row of code boxes, the sheet handle, the
 * brand header, two input validators and line icons. Each widget paints itself with QPainter in
 * paintEvent and reports its size through sizeHint, so layouts can give it room before the first
 * paint. The verify button's look is driven by one readiness value that an animation moves between
 * 0 and 1, and mix and fadedShadows turn that value into background, text and glow colours. The
 * code boxes are children of the row's parent and are placed by the row whenever it resizes, moves
 * or changes its offset.
 */
#include "screens/sign_in/sign_in_widgets.h"

#include "ui/app_colors.h"
#include "ui/box_shadow.h"
#include "ui/focus_ring.h"
#include "widgets/spinner.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>

namespace tamsu {

namespace {

const QColor kMutedGreyBackground = QColor::fromRgba(0xFFE5E7EB);
const QColor kHandle = QColor::fromRgba(0xFFD1D5DB);

// A forward arrow (→) drawn in a square, rounded at its ends.
void paintForwardArrow(QPainter &painter, const QRectF &box, const QColor &color, qreal width)
{
    // save and restore keep the caller's pen and brush, so text drawn after the arrow keeps its
    // own pen.
    painter.save();
    painter.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    const qreal midY = box.center().y();
    // The shaft is inset 18% from each side and each head arm reaches back 30% of the height; for
    // an 18 px box the shaft runs from 3.24 to 14.76 and each arm spans 5.4 px.
    const qreal left = box.left() + box.width() * 0.18;
    const qreal right = box.right() - box.width() * 0.18;
    const qreal head = box.height() * 0.3;
    painter.drawLine(QPointF(left, midY), QPointF(right, midY));
    QPainterPath arrowHead;
    arrowHead.moveTo(right - head, midY - head);
    arrowHead.lineTo(right, midY);
    arrowHead.lineTo(right - head, midY + head);
    painter.drawPath(arrowHead);
    painter.restore();
}

// Blends every channel, alpha included, in a straight line: t 0 gives from, t 1 gives to, and t
// 0.5 the midpoint of each channel.
QColor mix(const QColor &from, const QColor &to, qreal t)
{
    return QColor::fromRgbF(
        from.redF() + (to.redF() - from.redF()) * t, from.greenF() + (to.greenF() - from.greenF()) * t,
        from.blueF() + (to.blueF() - from.blueF()) * t, from.alphaF() + (to.alphaF() - from.alphaF()) * t);
}

// Returns a copy with each shadow's alpha scaled by strength, so 0 hides the glow entirely and 1
// gives the full shadow list; the input list is not changed.
QList<BoxShadow> fadedShadows(const QList<BoxShadow> &shadows, qreal strength)
{
    QList<BoxShadow> faded = shadows;
    for (BoxShadow &shadow : faded)
        shadow.color.setAlphaF(shadow.color.alphaF() * strength);
    return faded;
}

} // namespace

// ---- TextButton ----

TextButton::TextButton(const QString &text, const TextStyle &style, QWidget *parent)
    : QAbstractButton(parent)
    , m_style(style)
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    // Reachable with Tab, but a click leaves the keyboard focus where the user was typing.
    FocusRing::attach(this, 4, Qt::TabFocus);
    setFont(style.font());
    // The Maximum horizontal policy keeps the button from growing wider than its text.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

void TextButton::setStyle(const TextStyle &style)
{
    m_style = style;
    setFont(style.font());
    // A new font changes sizeHint, so the layout must be told before the repaint in the new
    // colour.
    updateGeometry();
    update();
}

QSize TextButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    // The text's width plus 4 px, and the font height plus 8 px for a taller tap area.
    return QSize(metrics.horizontalAdvance(text()) + 4, metrics.height() + 8);
}

void TextButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font());
    painter.setPen(m_style.color);
    // The colour comes only from the style; pressed or hovered states draw the same.
    painter.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft, text());
}

// ---- PrimaryButton ----

PrimaryButton::PrimaryButton(const QString &label, QWidget *parent)
    : QAbstractButton(parent)
    , m_spinner(new Spinner(AppColors::ink, 22, 2.5, this))
{
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFont(Theme::font(16, QFont::Bold));
    FocusRing::attach(this, kRadius);
    // The spinner is a child widget that stays hidden until setLoading(true).
    m_spinner->hide();
    new DropShadow(this, AppColors::accentShadow(16, 6), kRadius);
}

void PrimaryButton::setLoading(bool loading)
{
    // Repeating the current state does nothing, so enabling, showing and repositioning happen only
    // on a real change.
    if (loading == m_loading)
        return;
    m_loading = loading;
    // Taps are not taken while a request runs.
    setEnabled(!loading);
    m_spinner->setVisible(loading);
    // Centred for the current size here; paintEvent centres it again because the button may be
    // resized while loading.
    m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
    update();
}

void PrimaryButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(AppColors::amber);
    painter.drawRoundedRect(QRectF(rect()), kRadius, kRadius);
    m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
    // While loading, only the amber shape and the spinner are shown; the label and arrow are
    // skipped.
    if (m_loading)
        return;
    const QFontMetricsF metrics(font());
    const qreal arrow = 18;
    const qreal gap = 8;
    // Label, 8 px gap and 18 px arrow are centred as one block: a 100 px label on a 240 px button
    // makes a 126 px block starting at x 57.
    const qreal contentWidth = metrics.horizontalAdvance(text()) + gap + arrow;
    const qreal left = (width() - contentWidth) / 2;
    painter.setFont(font());
    painter.setPen(AppColors::ink);
    // The baseline is half the leftover height plus the ascent, which centres the line box
    // vertically.
    painter.drawText(QPointF(left, (height() - metrics.height()) / 2 + metrics.ascent()), text());
    paintForwardArrow(painter, QRectF(left + contentWidth - arrow, (height() - arrow) / 2, arrow, arrow),
                      AppColors::ink, 2.2);
}

// ---- VerifyButton ----

VerifyButton::VerifyButton(QWidget *parent)
    : QAbstractButton(parent)
    , m_glow(new DropShadow(this, fadedShadows(AppColors::accentShadow(16, 6), 0), 14))
{
    setText(QStringLiteral("Verify"));
    setCursor(Qt::PointingHandCursor);
    setFont(Theme::font(16, QFont::Bold));
    setFixedHeight(52);
    FocusRing::attach(this, 14);
    // The glow is created at strength 0 to match the starting readiness of 0; each animation frame
    // then passes its value to applyReadiness.
    m_change.setDuration(kAnimationMs);
    connect(&m_change, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { applyReadiness(value.toReal()); });
}

void VerifyButton::setReady(bool ready)
{
    if (ready == m_ready)
        return;
    m_ready = ready;
    // Starting from the readiness now drawn, not from 0 or 1, makes a reversal mid-way run back
    // without a jump, e.g. from 0.4 down to 0 over the full duration.
    m_change.stop();
    m_change.setStartValue(m_readiness);
    m_change.setEndValue(ready ? 1.0 : 0.0);
    m_change.start();
}

void VerifyButton::applyReadiness(qreal value)
{
    m_readiness = value;
    // The glow's alpha follows the same value as the fill, so glow and amber appear together.
    m_glow->setShadows(fadedShadows(AppColors::accentShadow(16, 6), value));
    update();
}

QSize VerifyButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    // The text's width plus a fixed 72 px; the height matches the fixed 52 px.
    return QSize(metrics.horizontalAdvance(text()) + 8 + 20 + 44, 52);
}

void VerifyButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // At readiness 0 the fill is the muted grey and the text muted, at 1 amber with ink text;
    // between them both blend by the same value.
    painter.setBrush(mix(kMutedGreyBackground, AppColors::amber, m_readiness));
    painter.drawRoundedRect(QRectF(rect()), 14, 14);
    const QColor foreground = mix(AppColors::textMuted, AppColors::ink, m_readiness);
    const QFontMetricsF metrics(font());
    const qreal arrow = 18;
    const qreal contentWidth = metrics.horizontalAdvance(text()) + 8 + arrow;
    const qreal left = (width() - contentWidth) / 2;
    painter.setFont(font());
    painter.setPen(foreground);
    painter.drawText(QPointF(left, (height() - metrics.height()) / 2 + metrics.ascent()), text());
    paintForwardArrow(painter, QRectF(left + contentWidth - arrow, (height() - arrow) / 2, arrow, arrow),
                      foreground, 2.4);
}

// ---- InputBox ----

InputBox::InputBox(QWidget *parent)
    : QWidget(parent)
    , m_row(new QHBoxLayout(this))
{
    // 16 px padding on each side inside the rounded border, 10 px between items in the row.
    m_row->setContentsMargins(16, 0, 16, 0);
    m_row->setSpacing(10);
    setFixedHeight(56);
}

void InputBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(AppColors::border, 1));
    painter.setBrush(Qt::white);
    // The half-pixel inset puts the 1 px border on whole pixels, so it is neither blurred nor
    // clipped at the widget's edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}

// ---- CodeBoxRow ----

CodeBoxRow::CodeBoxRow(QWidget *parent)
    : QWidget(parent)
{
    for (int i = 0; i < kCount; ++i) {
        // Each box is created on the constructor's parent rather than on the row, so placeBoxes
        // works in that parent's coordinates.
        auto *box = new QLineEdit(parent);
        box->setObjectName(QStringLiteral("otpBox%1").arg(i));
        // With a limit of 1 the validator keeps only the first digit of whatever is typed or
        // pasted into a box.
        box->setValidator(new DigitsValidator(1, box));
        box->setAlignment(Qt::AlignCenter);
        box->setFont(Theme::font(22, QFont::ExtraBold));
        box->setInputMethodHints(Qt::ImhDigitsOnly);
        box->setContextMenuPolicy(Qt::NoContextMenu);
        box->setStyleSheet(
            QStringLiteral("QLineEdit { background: white; color: %1; border: 1px solid %2;"
                           " border-radius: 12px; }"
                           "QLineEdit:focus { border: 2px solid %3; }")
                .arg(AppColors::ink.name(), AppColors::border.name(), AppColors::amber.name()));
        m_boxes.at(static_cast<size_t>(i)) = box;
    }
    setFixedHeight(kBoxHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void CodeBoxRow::setOffset(qreal offset)
{
    m_offset = offset;
    // The boxes move at once; this is the only effect of a new offset.
    placeBoxes();
}

QSize CodeBoxRow::sizeHint() const
{
    // Six 56 px boxes with 12 px gaps give 396 px; minimumSizeHint allows 36 px boxes with 6 px
    // gaps, 246 px.
    return QSize(kCount * kMaxBoxWidth + (kCount - 1) * 12, kBoxHeight);
}

QSize CodeBoxRow::minimumSizeHint() const
{
    return QSize(kCount * 36 + (kCount - 1) * 6, kBoxHeight);
}

void CodeBoxRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeBoxes();
}

void CodeBoxRow::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    // The boxes are not children of the row, so moving the row does not move them; they are placed
    // again at its new position.
    placeBoxes();
}

void CodeBoxRow::placeBoxes()
{
    // Evenly spread: equal gaps between boxes of at most kMaxBoxWidth, in the parent's
    // coordinates.
    const qreal boxWidth = qMin<qreal>(kMaxBoxWidth, (width() - (kCount - 1) * 6.0) / kCount);
    // At a width of 300 the box width is min(56, 45) = 45 and the gap 6; at 400 it is 56 with a
    // gap of 12.8, so the outer boxes always meet the row's edges.
    const qreal gap = kCount > 1 ? (width() - boxWidth * kCount) / (kCount - 1) : 0;
    for (int i = 0; i < kCount; ++i) {
        // Adding x() and y() turns row coordinates into the parent's; m_offset shifts every box by
        // the same amount.
        const qreal left = x() + i * (boxWidth + gap) + m_offset;
        box(i)->setGeometry(qRound(left), y(), qRound(boxWidth), kBoxHeight);
    }
}

// ---- HandleBar ----

HandleBar::HandleBar(QWidget *parent)
    : QWidget(parent)
{
    setFixedHeight(20);
}

void HandleBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kHandle);
    // A 40 by 4 px pill, centred horizontally and 4 px from the top of the 20 px bar.
    painter.drawRoundedRect(QRectF((width() - 40) / 2.0, 4, 40, 4), 2, 2);
}

// ---- BrandHeader ----

namespace {
QFont wordmarkFont()
{
    return Theme::font(34, QFont::Black, 4);
}
QFont taglineFont()
{
    return Theme::font(11, QFont::DemiBold, 2.5);
}
const QString kWordmark = QStringLiteral("TAMSU");
const QString kTagline = QStringLiteral("WEAVING THE FUTURE OF FASHION");
} // namespace

BrandHeader::BrandHeader(Qt::Alignment align, QWidget *parent)
    : QWidget(parent)
    , m_align(align)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The height is fixed from the fonts at construction; the width stays free under the Preferred
    // policy.
    setFixedHeight(sizeHint().height());
}

QSize BrandHeader::sizeHint() const
{
    const QFontMetrics word(wordmarkFont());
    const QFontMetrics tag(taglineFont());
    // The width is whichever is wider: the wordmark with its dot, or the tagline.
    const int width =
        qMax(word.horizontalAdvance(kWordmark + QLatin1Char('.')), tag.horizontalAdvance(kTagline));
    return QSize(width, word.height() + 4 + tag.height());
}

void BrandHeader::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont word = wordmarkFont();
    const QFont tag = taglineFont();
    const QFontMetricsF wordMetrics(word);
    const QFontMetricsF tagMetrics(tag);
    const qreal wordWidth = wordMetrics.horizontalAdvance(kWordmark);
    const qreal dotWidth = wordMetrics.horizontalAdvance(QStringLiteral("."));
    const qreal tagWidth = tagMetrics.horizontalAdvance(kTagline);
    const bool centred = m_align.testFlag(Qt::AlignHCenter);
    // Only AlignHCenter centres the lines; any other alignment starts both at the left edge. The
    // wordmark and its dot are centred as one unit.
    const qreal wordLeft = centred ? (width() - wordWidth - dotWidth) / 2 : 0;
    const qreal tagLeft = centred ? (width() - tagWidth) / 2 : 0;

    painter.setFont(word);
    painter.setPen(Qt::white);
    painter.drawText(QPointF(wordLeft, wordMetrics.ascent()), kWordmark);
    painter.setPen(AppColors::amber);
    // The dot is placed right after the wordmark's advance; the pen stays amber, so the tagline is
    // amber too.
    painter.drawText(QPointF(wordLeft + wordWidth, wordMetrics.ascent()), QStringLiteral("."));
    painter.setFont(tag);
    // The tagline's baseline sits 4 px below the wordmark's line box.
    painter.drawText(QPointF(tagLeft, wordMetrics.height() + 4 + tagMetrics.ascent()), kTagline);
}

// ---- CharacterLimitValidator ----

CharacterLimitValidator::CharacterLimitValidator(int limit, QObject *parent)
    : QValidator(parent)
    , m_limit(limit)
{
}

QValidator::State CharacterLimitValidator::validate(QString &input, int &) const
{
    // Counts grapheme boundaries after the start: "ab" gives 2, a flag made of two code points
    // gives 1, and an empty string gives 0 and is accepted.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, input);
    int characters = 0;
    while (finder.toNextBoundary() != -1)
        ++characters;
    // Intermediate is never returned, so an edit that goes over the limit is refused and the text
    // stays as it was.
    return characters <= m_limit ? Acceptable : Invalid;
}

// ---- DigitsValidator ----

DigitsValidator::DigitsValidator(int maxDigits, QObject *parent)
    : QValidator(parent)
    , m_maxDigits(maxDigits)
{
}

QValidator::State DigitsValidator::validate(QString &input, int &position) const
{
    QString digits;
    int digitsBeforeCursor = 0;
    // The loop stops once m_maxDigits digits are kept, so later digits are dropped.
    for (int i = 0; i < input.size() && digits.size() < m_maxDigits; ++i) {
        // isDigit alone would also keep digits of other scripts; the '9' check keeps only ASCII 0
        // to 9.
        if (!input.at(i).isDigit() || input.at(i).unicode() > '9')
            continue;
        digits += input.at(i);
        // The cursor is mapped onto the filtered text: "12a3" with the cursor after 'a' (position
        // 3) becomes "123" with the cursor at 2.
        if (i < position)
            ++digitsBeforeCursor;
    }
    input = digits;
    position = digitsBeforeCursor;
    // Always Acceptable, because the input has been rewritten to digits only; input with no digits
    // becomes empty.
    return Acceptable;
}

// ---- icons ----

QPixmap lineIcon(LineIcon kind, const QColor &color, int size)
{
    // Drawn at twice the requested size with a device pixel ratio of 2, so the coordinates below
    // stay in logical units of size.
    const qreal ratio = 2;
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    // The stroke thickens with size: 22 gives 2 px, and anything under 16.5 stays at the 1.5 px
    // minimum.
    painter.setPen(QPen(color, qMax<qreal>(1.5, s / 11), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    switch (kind) {
    case LineIcon::chevronDown: {
        QPainterPath path;
        path.moveTo(s * 0.28, s * 0.4);
        path.lineTo(s * 0.5, s * 0.62);
        path.lineTo(s * 0.72, s * 0.4);
        painter.drawPath(path);
        break;
    }
    case LineIcon::person:
        painter.drawEllipse(QPointF(s * 0.5, s * 0.34), s * 0.17, s * 0.17);
        // Angles are in sixteenths of a degree, so 0 to 180×16 draws the upper half of the ellipse
        // as shoulders under the head.
        painter.drawArc(QRectF(s * 0.2, s * 0.58, s * 0.6, s * 0.5), 0, 180 * 16);
        break;
    case LineIcon::timer:
        painter.drawEllipse(QPointF(s * 0.5, s * 0.56), s * 0.34, s * 0.34);
        painter.drawLine(QPointF(s * 0.5, s * 0.56), QPointF(s * 0.5, s * 0.38));
        // The timer is a face, a hand from the centre pointing up, and a short bar above the face.
        painter.drawLine(QPointF(s * 0.4, s * 0.1), QPointF(s * 0.6, s * 0.1));
        break;
    }
    return pixmap;
}

// ---- labels ----

QWidget *styledLabel(const QString &text, const TextStyle &style, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(style.font());
    // Any '<' switches to rich text, so text meant to show a literal '<' must be escaped first, as
    // withAmberDot does.
    label->setTextFormat(text.contains(QLatin1Char('<')) ? Qt::RichText : Qt::PlainText);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, style.color);
    label->setPalette(palette);
    label->setWordWrap(true);
    return label;
}

QString withAmberDot(const QString &text)
{
    // The text is HTML-escaped before the span is added, and the span's markup makes styledLabel
    // pick rich text.
    return text.toHtmlEscaped() +
           QStringLiteral("<span style=\"color:%1\">.</span>").arg(AppColors::amber.name());
}

} // namespace tamsu
