/*
 * Shows the sign-in controller's three step widgets inside one column widget, and moves that
 * column between two hosts as the width changes. Below 900 wide the host is a CenteredMaxWidth
 * around a PaddedColumn, inside a rounded light sheet under the brand header. From 900 wide it is
 * a SplitColumnHost on the right, beside a dark brand panel. A resize calls relayout, which calls
 * switchLayout only when the mode flips, then sets geometry, then calls applyEntrance.
 * applyEntrance fades and lifts the animated view from the QVariantAnimation's progress.
 * Controller signals swap and refresh the shown step, move focus, shake the code boxes, show snack
 * bars and replace the whole page stack with home or splash.
 */
#include "screens/sign_in/sign_in_screen.h"

#include "config/built_in_settings.h"
#include "screens/home/home_screen.h"
#include "screens/sign_in/sign_in_steps.h"
#include "screens/sign_in/sign_in_widgets.h"
#include "screens/sign_in/splash_screen.h"
#include "ui/app_colors.h"
#include "ui/centered_max_width.h"
#include "ui/curves.h"
#include "ui/page_stack.h"
#include "ui/responsive.h"
#include "ui/snack_bar.h"
#include "widgets/mounted.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrl>
#include <QVBoxLayout>

namespace tamsu {

namespace {

const QColor kBrandDark = QColor::fromRgba(0xFF0B0E14);
const QColor kStepLight = QColor::fromRgba(0xFFF9FAFB);
// Corner radius of the light surface; paintEvent also pushes the path this far past one edge to
// hide the corners there.
constexpr int kSheetRadius = 28;
// Widest the step content gets in the split layout, not counting the steps' overflow room.
constexpr int kSplitMaxWidth = 440;
// Cap handed to CenteredMaxWidth for the narrow sheet.
constexpr int kNarrowMaxWidth = 500;

// The light surface of the steps: the sheet (top corners rounded) or the split panel (left
// corners rounded).
class StepSurface : public QWidget {
public:
    explicit StepSurface(QWidget *parent)
        : QWidget(parent)
    {
    }
    void setSplit(bool split)
    {
        m_split = split;
        update();
    }

protected:
    // The rounded rect is made r larger than the widget, to the right when split or downward when
    // narrow, so the corners on that side fall outside and get clipped. For example, a 400×600
    // narrow surface paints a 400×628 rounded rect, so only its top corners show as rounded.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = rect();
        const qreal r = kSheetRadius;
        QPainterPath path;
        if (m_split) {
            path.addRoundedRect(box.adjusted(0, 0, r, 0), r, r);
        } else {
            path.addRoundedRect(box.adjusted(0, 0, 0, r), r, r);
        }
        painter.fillPath(path, kStepLight);
    }

private:
    // Starts in the narrow shape; SignInScreen::switchLayout sets the real mode.
    bool m_split = false;
};

// The split panel's content: the step column centred, its content at most 440 wide (the column
// adds the steps' overflow room on both sides), and centred vertically while it fits.
class SplitColumnHost : public QWidget {
public:
    // Places the column by hand in place() rather than through a layout, and watches the column's
    // LayoutRequest events so a step swap re-measures the host.
    explicit SplitColumnHost(QWidget *column)
        : m_column(column)
    {
        column->setParent(this);
        column->installEventFilter(this);
        column->show();
    }
    // The column outlives this host, because switchLayout unparents it before deleting the host,
    // so the filter has to come off here.
    ~SplitColumnHost() override { m_column->removeEventFilter(this); }
    bool hasHeightForWidth() const override { return true; }
    // The column's height at the clamped width, plus 40 above and 40 below.
    int heightForWidth(int width) const override
    {
        return m_column->heightForWidth(columnWidth(width)) + 2 * kPadding;
    }
    QSize sizeHint() const override
    {
        return QSize(kMaxColumnWidth + 2 * kSidePadding, heightForWidth(kMaxColumnWidth + 2 * kSidePadding));
    }

protected:
    void resizeEvent(QResizeEvent *) override { place(); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The step changed what it shows: its height for this width changes with it.
        if (watched == m_column && event->type() == QEvent::LayoutRequest) {
            updateGeometry();
            place();
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    static constexpr int kPadding = 40;
    // The steps carry kStepOverflowRoom of margin on each side, so this side padding plus that
    // room still comes to 40, like the top and bottom.
    static constexpr int kSidePadding = kPadding - kStepOverflowRoom;
    static constexpr int kMaxColumnWidth = kSplitMaxWidth + 2 * kStepOverflowRoom;
    // Host width minus both side paddings, capped at the column maximum and floored at 0, so a
    // very narrow host gives a zero-width column rather than a negative one.
    static int columnWidth(int width) { return qMax(0, qMin(kMaxColumnWidth, width - 2 * kSidePadding)); }

    void place()
    {
        const int w = columnWidth(width());
        const int h = m_column->heightForWidth(w);
        // Centres horizontally, and vertically while the column fits. For example, with a host 800
        // high and a column 500 high, y is (800−500)/2 = 150. With a column 900 high the result
        // would be negative, so y becomes 40, matching the 40 that heightForWidth reserves below.
        m_column->setGeometry((width() - w) / 2, qMax(kPadding, (height() - h) / 2), w, h);
    }

    QWidget *m_column;
};

// The narrow sheet's content: the step column under a small top padding; the steps' overflow
// room is their side and bottom padding.
class PaddedColumn : public QWidget {
public:
    // The 8 top margin is the only padding added here; the steps' own margins supply the sides and
    // bottom.
    explicit PaddedColumn(QWidget *column)
        : m_column(column)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 8, 0, 0);
        column->setParent(this);
        layout->addWidget(column);
        column->show();
    }

    // Unparents the column so that deleting this host does not delete it; the caller then owns the
    // column until it gets a new host.
    QWidget *takeColumn()
    {
        layout()->removeWidget(m_column);
        m_column->setParent(nullptr);
        return m_column;
    }

private:
    QWidget *m_column;
};

} // namespace

// Delegates with default timing.
SignInScreen::SignInScreen(bool startAtUsername, QWidget *parent)
    : SignInScreen(startAtUsername, AccountScreenTiming{}, parent)
{
}

// m_column is created without a parent; switchLayout gives it its first host. The steps are
// children of the column, so they move with it from host to host.
SignInScreen::SignInScreen(bool startAtUsername, const AccountScreenTiming &timing, QWidget *parent)
    : QWidget(parent)
    , m_timing(timing)
    , m_controller(new SignInController(startAtUsername, timing.clockOrSystem(), timing.signIn, this))
    , m_header(new BrandHeader(Qt::AlignHCenter, this))
    , m_sheet(new StepSurface(this))
    , m_scroll(new QScrollArea(m_sheet))
    , m_column(new QWidget)
    , m_columnLayout(new QVBoxLayout(m_column))
    , m_handle(new HandleBar(m_column))
    , m_inputStep(new SignInInputStep(*m_controller, m_column))
    , m_otpStep(new SignInOtpStep(*m_controller, m_column))
    , m_usernameStep(new SignInUsernameStep(*m_controller, m_column))
{
    setObjectName(QStringLiteral("signInScreen"));
    // paintEvent fills the whole rect with the brand colour, so Qt does not need to clear the
    // background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    buildBrandPanel();

    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area, its viewport and the hosted widget are transparent, so the StepSurface
    // painted behind them shows through.
    m_scroll->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    m_scroll->viewport()->setAutoFillBackground(false);

    m_columnLayout->setContentsMargins(0, 0, 0, 0);
    m_columnLayout->setSpacing(0);
    m_columnLayout->addWidget(m_handle);
    m_columnLayout->addSpacing(8);
    // The step view goes in before this stretch, which keeps it at the top of a taller sheet.
    m_columnLayout->addStretch(1);
    // All steps stay out of the layout and hidden until showStep inserts one.
    for (QWidget *step : {static_cast<QWidget *>(m_inputStep), static_cast<QWidget *>(m_otpStep),
                          static_cast<QWidget *>(m_usernameStep)})
        step->hide();

    m_anim.setStartValue(0.0);
    m_anim.setEndValue(1.0);
    m_anim.setDuration(kEntranceMs);
    // Every animation tick reapplies the opacity and the offset.
    connect(&m_anim, &QVariantAnimation::valueChanged, this, &SignInScreen::applyEntrance);

    connect(m_controller, &SignInController::changed, this, &SignInScreen::refresh);
    connect(m_controller, &SignInController::snackRequested, this, &SignInScreen::showSnack);
    connect(m_controller, &SignInController::entranceRequested, this, &SignInScreen::playEntrance);
    connect(m_controller, &SignInController::shakeRequested, m_otpStep, &SignInOtpStep::shake);
    connect(m_controller, &SignInController::focusOtpBoxRequested, m_otpStep, &SignInOtpStep::focusBox);
    connect(m_controller, &SignInController::focusUsernameRequested, m_usernameStep,
            &SignInUsernameStep::focusField);
    connect(m_controller, &SignInController::homeRequested, this, &SignInScreen::openHome);
    connect(m_controller, &SignInController::splashRequested, this, &SignInScreen::openSplash);

    // m_layoutSplit is still empty here, so this call always builds the narrow host; relayout
    // switches to split later if the first resize is 900 or wider.
    switchLayout(false);
    showStep();
    playEntrance();
}

SignInScreen::~SignInScreen() = default;

bool SignInScreen::startAtUsername() const
{
    return m_controller->startAtUsername();
}

qreal SignInScreen::entranceProgress() const
{
    return m_anim.currentValue().toReal();
}

void SignInScreen::buildBrandPanel()
{
    m_brandPanel = new QWidget(this);
    m_brandPanel->setObjectName(QStringLiteral("brandPanel"));
    auto *layout = new QVBoxLayout(m_brandPanel);
    layout->setContentsMargins(56, 56, 56, 40);
    layout->setSpacing(0);
    layout->addWidget(new BrandHeader(Qt::AlignLeft, m_brandPanel), 0, Qt::AlignLeft);
    layout->addStretch(1);
    // Rich text: the headline's final dot is coloured amber through the span.
    auto *headline = static_cast<QLabel *>(
        styledLabel(QStringLiteral("Your fabric catalogue,<br>made with AI<span style=\"color:%1\">.</span>")
                        .arg(AppColors::amber.name()),
                    {44, QFont::Black, Qt::white, 0}, m_brandPanel));
    layout->addWidget(headline);
    layout->addSpacing(18);
    auto *tagline = static_cast<QLabel *>(styledLabel(
        QStringLiteral("Turn your ideas into AI-generated images — from a text prompt or a reference photo."),
        {17, QFont::Normal, AppColors::textMuted, 0}, m_brandPanel));
    tagline->setMaximumWidth(420);
    layout->addWidget(tagline);
    layout->addStretch(1);
    // Only the host part of the built-in website origin is shown.
    const QString domain = QUrl(QString::fromUtf8(builtin::kWebsiteOrigin)).host();
    layout->addWidget(styledLabel(domain, {12, QFont::Normal, AppColors::textSecondary, 0}, m_brandPanel));
}

void SignInScreen::refresh()
{
    // Swaps the shown step first, then refreshes all three, including the hidden ones, so a step
    // is already current when it next appears.
    showStep();
    m_inputStep->refresh();
    m_otpStep->refresh();
    m_usernameStep->refresh();
}

void SignInScreen::showStep()
{
    QWidget *wanted = nullptr;
    switch (m_controller->step()) {
    case SignInController::Step::input:
        wanted = m_inputStep;
        break;
    case SignInController::Step::otp:
        wanted = m_otpStep;
        break;
    case SignInController::Step::username:
        wanted = m_usernameStep;
        break;
    }
    // An unchanged step returns early, so ordinary change notifications do not take focus back
    // from the user.
    if (wanted == m_shownStep)
        return;
    if (m_shownStep) {
        m_columnLayout->removeWidget(m_shownStep);
        m_shownStep->hide();
    }
    // count() − 1 is the index of the trailing stretch, so the step lands just before it.
    m_columnLayout->insertWidget(m_columnLayout->count() - 1, wanted);
    wanted->show();
    m_shownStep = wanted;
    // The screen's focus is the shown step's field, also when the page stack gives the screen
    // the focus as it comes in; the first code box takes the focus whenever the code step shows.
    setFocusProxy(wanted == m_otpStep ? nullptr : wanted);
    if (wanted == m_otpStep)
        m_otpStep->focusBox(0);
    else if (isVisible())
        wanted->setFocus(Qt::OtherFocusReason);
    // Tells the host that the column's size hint changed; SplitColumnHost also reacts to the
    // column's LayoutRequest.
    m_column->updateGeometry();
}

void SignInScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void SignInScreen::switchLayout(bool split)
{
    // Resizes that stay within one mode return here, so the host is rebuilt only when the mode
    // flips.
    if (m_layoutSplit == split)
        return;
    m_layoutSplit = split;
    // Take the step column out of the old host before the host goes.
    if (QWidget *oldHost = m_scroll->takeWidget()) {
        if (auto *padded = dynamic_cast<PaddedColumn *>(oldHost)) {
            padded->takeColumn();
        } else if (auto *centred = qobject_cast<CenteredMaxWidth *>(oldHost)) {
            if (auto *inner = dynamic_cast<PaddedColumn *>(centred->child()))
                inner->takeColumn();
        } else {
            m_column->setParent(nullptr);
        }
        delete oldHost;
    }
    QWidget *host = nullptr;
    if (split)
        host = new SplitColumnHost(m_column);
    else
        host = new CenteredMaxWidth(new PaddedColumn(m_column), kNarrowMaxWidth);
    m_scroll->setWidget(host);
    m_handle->setVisible(!split);
    m_header->setVisible(!split);
    m_brandPanel->setVisible(split);
    static_cast<StepSurface *>(m_sheet)->setSplit(split);

    // The entrance fades the whole sheet when narrow, the step view when split.
    m_sheet->setGraphicsEffect(nullptr);
    m_scroll->setGraphicsEffect(nullptr);
    // Ownership of the new effect passes to the widget it is installed on.
    m_fadeEffect = new QGraphicsOpacityEffect;
    entranceTarget()->setGraphicsEffect(m_fadeEffect);
}

QWidget *SignInScreen::entranceTarget() const
{
    return isSplit() ? static_cast<QWidget *>(m_scroll) : m_sheet;
}

void SignInScreen::relayout()
{
    const bool split = isSplit();
    switchLayout(split);
    if (split) {
        // The brand panel takes 5/11 of the width. For example, at 1100 wide it is 500 and the
        // sheet gets x 500 to 1100.
        const int brandWidth = width() * 5 / 11;
        m_brandPanel->setGeometry(0, 0, brandWidth, height());
        m_sheet->setGeometry(brandWidth, 0, width() - brandWidth, height());
    } else {
        const bool tablet = Responsive::isTablet(this);
        const int gapAbove = tablet ? 64 : 36;
        const int gapBelow = tablet ? 48 : 28;
        const int margin = tablet ? 32 : 0;
        // The sheet starts below the header and both gaps; on a phone with a 40-high header that
        // is 36 + 40 + 28 = 104.
        const int headerHeight = m_header->sizeHint().height();
        m_header->setGeometry(0, gapAbove, width(), headerHeight);
        const int top = gapAbove + headerHeight + gapBelow;
        m_sheet->setGeometry(margin, top, width() - 2 * margin, qMax(0, height() - top));
    }
    // setGeometry just put the sheet and scroll area back at their resting places, so the entrance
    // offset is reapplied.
    applyEntrance();
}

void SignInScreen::playEntrance()
{
    // Stopping and rewinding restarts a running entrance from 0 instead of letting it carry on.
    // The immediate applyEntrance shows the start frame before the first tick.
    m_anim.stop();
    m_anim.setCurrentTime(0);
    m_anim.start();
    applyEntrance();
}

void SignInScreen::applyEntrance()
{
    const qreal t = entranceProgress();
    // Opacity and rise use different curves, so the fade and the slide finish at different rates.
    const qreal fade = curves::easeOut().valueForProgress(t);
    const qreal slide = curves::easeOutCubic().valueForProgress(t);
    if (m_fadeEffect) {
        m_fadeEffect->setOpacity(fade);
        // Drawn directly again once fully shown.
        m_fadeEffect->setEnabled(fade < 1);
    }
    // The animated view (the step view when split, the whole sheet when narrow) rises into place
    // from 15 % of its own height below.
    if (isSplit()) {
        const int stepHeight = m_shownStep ? m_shownStep->height() : 0;
        // The rise is 15% of the shown step's height. For example, a 600-high step starts 90 lower
        // and reaches 0 when slide is 1.
        const int offset = qRound(0.15 * stepHeight * (1 - slide));
        m_scroll->setGeometry(0, offset, m_sheet->width(), m_sheet->height());
    } else {
        const QRect base = m_sheet->geometry();
        // The resting top is recomputed from the header, since the header's bottom + 1 equals
        // gapAbove + headerHeight. base.y() already includes the last offset, so it cannot serve
        // as the rest position.
        const int top = m_header->geometry().bottom() + 1 + (Responsive::isTablet(this) ? 48 : 28);
        const int offset = qRound(0.15 * base.height() * (1 - slide));
        m_sheet->move(base.x(), top + offset);
        m_scroll->setGeometry(0, 0, m_sheet->width(), m_sheet->height());
    }
}

void SignInScreen::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), kBrandDark);
    // Three dots with a soft glow across the top of the dark area.
    const int area = isSplit() ? width() * 5 / 11 : width();
    struct GlowDot {
        qreal x;
        qreal y;
        qreal size;
        QColor color;
        qreal opacity;
    };
    const GlowDot dots[] = {{0.18, 22, 6, AppColors::amber, 0.9},
                            {0.78, 40, 8, AppColors::amber, 0.55},
                            {0.52, 14, 3, Qt::white, 0.6}};
    for (const GlowDot &dot : dots) {
        // x is a fraction of the dark area's width; y is in pixels from the top.
        const QPointF centre(dot.x * area, dot.y);
        QColor glow = dot.color;
        glow.setAlphaF(0.6 * dot.opacity);
        // The glow is a radial fade out to 1.6 × size with alpha 0.6 × opacity; a solid core of
        // diameter size is drawn over it.
        QRadialGradient gradient(centre, dot.size * 1.6);
        gradient.setColorAt(0, glow);
        gradient.setColorAt(1, Qt::transparent);
        painter.setPen(Qt::NoPen);
        painter.setBrush(gradient);
        painter.drawEllipse(centre, dot.size * 1.6, dot.size * 1.6);
        QColor fill = dot.color;
        fill.setAlphaF(dot.opacity);
        painter.setBrush(fill);
        painter.drawEllipse(centre, dot.size / 2, dot.size / 2);
    }
}

void SignInScreen::showSnack(const QString &text, bool isError)
{
    PageStack *stack = PageStack::of(this);
    // Nothing is shown when the screen has no page stack or is no longer mounted.
    if (!stack || !isMounted(this))
        return;
    SnackBar snackBar;
    snackBar.text = text;
    snackBar.background = isError ? Theme::snackBarError : AppColors::ink;
    stack->showSnackBar(snackBar);
}

void SignInScreen::openHome(const QString &name)
{
    if (!isMounted(this))
        return;
    // Replaces the entire stack, so back navigation cannot return to sign-in; the timing is passed
    // on to the home screen.
    if (PageStack *stack = PageStack::of(this))
        stack->replaceAll(new HomeScreen(name, m_timing),
                          PageTransition::fade(std::chrono::milliseconds(400)));
}

void SignInScreen::openSplash()
{
    if (!isMounted(this))
        return;
    // Like openHome, but goes to the splash screen with the platform's default transition.
    if (PageStack *stack = PageStack::of(this))
        stack->replaceAll(new SplashScreen(m_timing), PageTransition::platformDefault());
}

} // namespace tamsu
