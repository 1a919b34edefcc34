/*
 * Builds the sidebar's "Send to phone" pill: a rounded SidebarButton that holds a painted phone
 * glyph and a bold label, centred in a row. The button fades its background between the resting
 * and hovered colours, installs a delayed tooltip, and runs the tap callback on a left-button
 * release inside its box. The glyph and the label let mouse events through, so the button receives
 * every click over the pill. All sizes are multiplied by the scale passed in.
 */
#include "studio/sidebar/sidebar_controls.h"

#include "ui/theme.h"
#include "ui/tooltip.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace tamsu {

namespace {

const QColor ink = Theme::studioBlack;
const QColor restingBackground = Theme::studioButton;
const QColor hoveredBackground = Theme::studioYellow;
constexpr int hoverAnimationMs = 90;
constexpr std::chrono::milliseconds tooltipDelay{500};

// Rounds to the nearest whole pixel: 16 at scale 1.25 gives 20, and 8 at scale 1.5 gives 12.
int scaled(double value, double scale)
{
    return static_cast<int>(std::lround(value * scale));
}

// A phone outline with its home button, drawn inside its box.
class PhoneGlyph : public QWidget {
public:
    PhoneGlyph(double scale, QWidget *parent)
        : QWidget(parent)
        , m_scale(scale)
    {
        // The box is 16 × 20 logical pixels at scale 1, or 20 × 25 at scale 1.25.
        setFixedSize(scaled(16, scale), scaled(20, scale));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double stroke = 1.6 * m_scale;
        // The stroke stays inside the box: the outline is inset by half its width.
        painter.setPen(QPen(ink, stroke));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2),
                                3 * m_scale, 3 * m_scale);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
        const double radius = 1.3 * m_scale;
        // The home button is centred across the width, 4 × scale above the bottom edge.
        painter.drawEllipse(QPointF(width() / 2.0, height() - 4 * m_scale), radius, radius);
    }

private:
    double m_scale;
};

// A rounded pill that turns studio yellow under the mouse, shows its tooltip after the
// mouse has rested on it, and runs its action on a click anywhere in its box.
class SidebarButton : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor background READ background)
    Q_PROPERTY(bool hovered READ hovered)
public:
    SidebarButton(double scale, QString tooltip, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent)
        , m_scale(scale)
        , m_tooltip(std::move(tooltip))
        , m_onTap(std::move(onTap))
        , m_background(restingBackground)
        , m_backgroundAnimation(this)
    {
        setObjectName(QStringLiteral("SidebarButton"));
        setCursor(Qt::PointingHandCursor);
        setAccessibleDescription(m_tooltip);
        Tooltip::install(this, m_tooltip, tooltipDelay);

        m_backgroundAnimation.setDuration(hoverAnimationMs);
        connect(&m_backgroundAnimation, &QVariantAnimation::valueChanged, this,
                [this](const QVariant &value) {
                    m_background = value.value<QColor>();
                    update();
                });
    }

    QColor background() const { return m_background; }
    bool hovered() const { return m_hovered; }

protected:
    void enterEvent(QEnterEvent *) override { setHovered(true); }

    void leaveEvent(QEvent *) override { setHovered(false); }

    void mousePressEvent(QMouseEvent *event) override
    {
        // Accepting only a left press makes this widget the one that gets the matching release;
        // presses of other buttons go on to the parent.
        event->setAccepted(event->button() == Qt::LeftButton);
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A release outside the box, such as after dragging off the pill, cancels the tap.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            m_onTap();
        }
        // The release is accepted whether or not it counted as a tap.
        event->accept();
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_background);
        // Corner radius is 12 × scale, so the pill's ends are rounded at any size.
        painter.drawRoundedRect(QRectF(rect()), 12 * m_scale, 12 * m_scale);
    }

private:
    // The colour moves from wherever it is now, so a quick enter and leave reverses
    // smoothly instead of jumping.
    void setHovered(bool hovered)
    {
        // A repeated enter or leave with no change of state does not restart the animation.
        if (hovered == m_hovered) {
            return;
        }
        m_hovered = hovered;
        // The running animation is stopped before its start value is reset to the colour shown
        // now.
        m_backgroundAnimation.stop();
        m_backgroundAnimation.setStartValue(m_background);
        m_backgroundAnimation.setEndValue(hovered ? hoveredBackground : restingBackground);
        m_backgroundAnimation.start();
    }

    double m_scale;
    QString m_tooltip;
    std::function<void()> m_onTap;
    QColor m_background;
    bool m_hovered = false;
    QVariantAnimation m_backgroundAnimation;
};

} // namespace

SendToPhoneButton::SendToPhoneButton(double scale, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent)
    , m_scale(scale)
{
    // The same text serves as the tooltip and as the accessible description.
    auto *button = new SidebarButton(scale, QStringLiteral("Send images to your phone with a QR code"),
                                     std::move(onTap), this);
    auto *glyph = new PhoneGlyph(scale, button);
    auto *label = new QLabel(QStringLiteral("Send to phone"), button);
    // At scale 1 and 96 dpi, 40 / 3 px becomes 40 / 3 × 72 / 96 = 10 pt after the next line.
    QFont font = Theme::font(40.0 / 3.0 * scale, QFont::Bold);
    // 40 / 3 logical pixels exactly; QFont takes fractional sizes only in points.
    font.setPointSizeF(40.0 / 3.0 * scale * 72.0 / label->logicalDpiY());
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, ink);
    label->setPalette(palette);
    // The whole pill takes the clicks, the glyph and the label included.
    glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);

    auto *row = new QHBoxLayout(button);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The stretches on both sides centre the glyph, an 8 × scale gap and the label within the
    // pill.
    row->addStretch();
    row->addWidget(glyph, 0, Qt::AlignVCenter);
    row->addSpacing(scaled(8, scale));
    row->addWidget(label, 0, Qt::AlignVCenter);
    row->addStretch();

    // An outer layout with no margins makes the pill fill the whole box of this widget.
    auto *fill = new QHBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(button);
}

} // namespace tamsu

#include "sidebar_controls.moc"
