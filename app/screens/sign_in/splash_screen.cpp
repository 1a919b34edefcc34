/*
 * Shows the animated launch screen and carries out the controller's navigation choice. Two
 * animations drive the painting: an entrance progress from 0 to 1, sliced into stages for title,
 * subtitle, progress line and footer, and a heart scale from 1 to 1.2; each value change repaints.
 * The screen owns a SplashController built from the same timing, shows its version label in the
 * footer, and on its signals replaces the whole page stack with the home or sign-in screen.
 */
#include "screens/sign_in/splash_screen.h"

#include "screens/home/home_screen.h"
#include "screens/sign_in/sign_in_screen.h"
#include "ui/app_colors.h"
#include "ui/curves.h"
#include "ui/page_stack.h"
#include "ui/theme.h"
#include "widgets/mounted.h"

#include <QPainter>
#include <QPainterPath>

namespace tamsu {

namespace {

const QColor kBackground = QColor::fromRgba(0xFF0B0E14);
const QColor kTrack = QColor::fromRgba(0xFF2D3342);
const QColor kVersionGrey = QColor::fromRgba(0xFF6B7280);
constexpr qreal kTrackWidth = 140;
constexpr qreal kTrackHeight = 4;

struct Dot {
    QPointF at; // fractions of the page
    qreal size;
    QColor color;
};

// Positions are fractions of the page, so the dots scale with the window: (0.84, 0.13) on a 400 by
// 800 page lands at (336, 104).
const Dot kDots[] = {
    {{0.16, 0.18}, 3, QColor(255, 255, 255, 102)}, {{0.84, 0.13}, 4, AppColors::amber},
    {{0.74, 0.80}, 2, QColor(255, 255, 255, 77)},  {{0.22, 0.74}, 5, AppColors::amber},
    {{0.90, 0.52}, 3, QColor(255, 255, 255, 128)},
};

// Four cubic curves, mirrored about the vertical centre, run from the point at 92% of the height
// up to the dip at 24%; control points at -0.05 and 1.05 bulge slightly past the box.
QPainterPath heartPath(const QRectF &box)
{
    const qreal w = box.width();
    const qreal h = box.height();
    const QPointF o = box.topLeft();
    QPainterPath path;
    path.moveTo(o + QPointF(w / 2, h * 0.92));
    path.cubicTo(o + QPointF(w * 0.1, h * 0.62), o + QPointF(-w * 0.05, h * 0.25),
                 o + QPointF(w * 0.27, h * 0.1));
    path.cubicTo(o + QPointF(w * 0.4, h * 0.04), o + QPointF(w * 0.48, h * 0.14),
                 o + QPointF(w / 2, h * 0.24));
    path.cubicTo(o + QPointF(w * 0.52, h * 0.14), o + QPointF(w * 0.6, h * 0.04),
                 o + QPointF(w * 0.73, h * 0.1));
    path.cubicTo(o + QPointF(w * 1.05, h * 0.25), o + QPointF(w * 0.9, h * 0.62),
                 o + QPointF(w / 2, h * 0.92));
    return path;
}

void drawCentredText(QPainter &painter, const QString &text, const QFont &font, const QColor &color,
                     qreal centreX, qreal top)
{
    // Text that is faded out is not laid out or rasterised: the first frame shows none.
    if (painter.opacity() <= 0)
        return;
    painter.setFont(font);
    painter.setPen(color);
    const QFontMetricsF metrics(font);
    painter.drawText(QPointF(centreX - metrics.horizontalAdvance(text) / 2, top + metrics.ascent()), text);
}

} // namespace

SplashScreen::SplashScreen(QWidget *parent)
    : SplashScreen(AccountScreenTiming{}, parent)
{
}

SplashScreen::SplashScreen(const AccountScreenTiming &timing, QWidget *parent)
    : QWidget(parent)
    , m_timing(timing)
    , m_controller(new SplashController(timing.clockOrSystem(), timing.splash, this))
{
    setObjectName(QStringLiteral("splashScreen"));
    // paintEvent fills the whole rectangle first, so Qt need not erase it before painting.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_mainController.setStartValue(0.0);
    m_mainController.setEndValue(1.0);
    m_mainController.setDuration(kEntranceMs);
    m_heart.setStartValue(1.0);
    m_heart.setEndValue(1.2);
    m_heart.setDuration(kHeartMs);
    m_heart.setEasingCurve(curves::easeInOut());
    // Frames of either animation and a new version label each trigger a full repaint; nothing is
    // cached between paints.
    connect(&m_mainController, &QVariantAnimation::valueChanged, this, [this] { update(); });
    connect(&m_heart, &QVariantAnimation::valueChanged, this, [this] { update(); });
    connect(m_controller, &SplashController::versionLabelChanged, this, [this] { update(); });
    connect(m_controller, &SplashController::navigateToHome, this, &SplashScreen::navigateToHome);
    connect(m_controller, &SplashController::navigateToSignIn, this, &SplashScreen::navigateToSignIn);

    m_mainController.start();
    m_heart.start();
    // Started in the constructor, so the minimum-shown wait counts from construction.
    m_controller->start();
}

SplashScreen::~SplashScreen() = default;

qreal SplashScreen::entranceProgress() const
{
    return m_mainController.currentValue().toReal();
}

void SplashScreen::finishEntrance()
{
    // Puts both animations at their last frame and repaints, showing the fully entered layout.
    m_mainController.setCurrentTime(kEntranceMs);
    m_heart.setCurrentTime(kHeartMs);
    update();
}

QString SplashScreen::versionLabel() const
{
    return m_controller->versionLabel();
}

void SplashScreen::navigateToHome(const QString &name)
{
    // The signal may arrive after the screen has left the tree or without a page stack; then
    // nothing happens.
    if (!isMounted(this))
        return;
    if (PageStack *stack = PageStack::of(this))
        stack->replaceAll(new HomeScreen(name, m_timing),
                          PageTransition::fadeEaseInOut(std::chrono::milliseconds(300)));
}

void SplashScreen::navigateToSignIn(bool startAtUsername)
{
    PageStack *stack = PageStack::of(this);
    if (!stack || !isMounted(this))
        return;
    // The username step uses the platform's default transition, the phone-number step a 300 ms
    // fade.
    const PageTransition transition = startAtUsername
                                          ? PageTransition::platformDefault()
                                          : PageTransition::fadeEaseInOut(std::chrono::milliseconds(300));
    stack->replaceAll(new SignInScreen(startAtUsername, m_timing), transition);
}

void SplashScreen::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.fillRect(rect(), kBackground);

    for (const Dot &dot : kDots) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(dot.color);
        const QPointF centre(dot.at.x() * width(), dot.at.y() * height());
        painter.drawEllipse(centre, dot.size / 2, dot.size / 2);
    }

    const qreal t = entranceProgress();
    const qreal textFade = curves::interval(t, 0.3, 0.5, curves::easeOut());
    const qreal textSlide = curves::interval(t, 0.3, 0.5, curves::easeOutCubic());
    const qreal subtitleFade = curves::interval(t, 0.4, 0.6, curves::easeOut());
    const qreal lineWidth = curves::interval(t, 0.5, 0.7, curves::easeInOutCubic());
    const qreal footerFade = curves::interval(t, 0.6, 0.8, curves::easeOut());

    const QFont titleFont = Theme::font(32, QFont::Bold);
    const QFont subtitleFont = Theme::font(12, QFont::DemiBold, 3);
    const QFont footerFont = Theme::font(12);
    const QFont versionFont = Theme::font(11);
    const qreal titleHeight = QFontMetricsF(titleFont).height();
    const qreal subtitleHeight = QFontMetricsF(subtitleFont).height();
    const qreal footerHeight = qMax<qreal>(QFontMetricsF(footerFont).height(), 16);
    const qreal versionHeight = QFontMetricsF(versionFont).height();

    // Flexible gaps of 3 and 4 parts around the title block; the footer sits at the foot.
    const qreal topBlock = titleHeight + 8 + subtitleHeight + 24 + kTrackHeight;
    const qreal bottomBlock = footerHeight + 6 + versionHeight + 32;
    // Clamped at 0 so a short window stacks the blocks from the top; at a height of 800 with
    // blocks of 100 and 90, flexible is 610 and the title starts at about 261.4.
    const qreal flexible = qMax<qreal>(0, height() - topBlock - bottomBlock);
    const qreal centreX = width() / 2.0;
    qreal y = flexible * 3 / 7;

    painter.setOpacity(textFade);
    // The title starts 30% of its height below its resting place and rises to it as textSlide
    // reaches 1.
    drawCentredText(painter, QStringLiteral("Tamsu Studio"), titleFont, Qt::white, centreX,
                    y + titleHeight * 0.3 * (1 - textSlide));
    y += titleHeight + 8;

    painter.setOpacity(subtitleFade);
    drawCentredText(painter, QStringLiteral("AI CATALOGUE GENERATOR"), subtitleFont, AppColors::amber,
                    centreX, y);
    y += subtitleHeight + 24;

    // The grey track is drawn at full opacity from the first frame; only the amber fill grows, 70
    // px wide at halfway.
    painter.setOpacity(1);
    const QRectF track(centreX - kTrackWidth / 2, y, kTrackWidth, kTrackHeight);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kTrack);
    painter.drawRoundedRect(track, 2, 2);
    if (lineWidth > 0) {
        painter.setBrush(AppColors::amber);
        painter.drawRoundedRect(QRectF(track.topLeft(), QSizeF(kTrackWidth * lineWidth, kTrackHeight)), 2, 2);
    }
    // Skipping the lower gap leaves the footer and version label ending 32 px above the bottom
    // when the window is tall enough.
    y += kTrackHeight + flexible * 4 / 7;

    // The footer fades in last; until then it has nothing to draw.
    if (footerFade <= 0)
        return;
    painter.setOpacity(footerFade);
    const QString footer = QStringLiteral("Made with love in India ");
    const qreal heartSize = 12 * m_heart.currentValue().toReal();
    // Text and heart are centred as one block, which re-centres as the heart grows from 12 to 14.4
    // px.
    const qreal footerWidth = QFontMetricsF(footerFont).horizontalAdvance(footer) + heartSize;
    painter.setFont(footerFont);
    painter.setPen(AppColors::textMuted);
    const qreal footerLeft = centreX - footerWidth / 2;
    painter.drawText(QPointF(footerLeft, y + QFontMetricsF(footerFont).ascent()), footer);
    painter.setPen(Qt::NoPen);
    painter.setBrush(AppColors::amber);
    painter.drawPath(heartPath(QRectF(footerLeft + footerWidth - heartSize,
                                      y + (footerHeight - heartSize) / 2, heartSize, heartSize)));
    y += footerHeight + 6;
    // The version label is empty until the platform answers, and it is drawn at the footer's
    // opacity.
    drawCentredText(painter, versionLabel(), versionFont, kVersionGrey, centreX, y);
}

} // namespace tamsu
