/*
 * Shows one floating snack bar at a time over a page stack. The controller keeps the current snack
 * bar and a single-shot timer that hides it, and emits changed on every show and on every hide
 * that removes one. The view listens to that signal: it fades a new bar in from zero, fades a
 * cleared one out from its present opacity, and hides itself when a fade-out ends with nothing
 * showing. It places the bar above the shown page's marked bottom bar and paints shadow,
 * background, icon and wrapped text.
 */
#include "ui/snack_bar.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

#include "ui/box_shadow.h"
#include "ui/page_stack.h"
#include "ui/theme.h"

namespace tamsu {

namespace {

// Dynamic property set by setSnackBarAnchor and read by bottomLimit to find a page's bottom bar.
const char *const anchorProperty = "tamsuSnackBarAnchor";

// The raised look of a floating snack bar.
const QList<BoxShadow> &barShadows()
{
    // Built once on first use and shared by relayout, which sizes the widget to their extent, and
    // by paintEvent.
    static const QList<BoxShadow> shadows{
        BoxShadow{QColor(0, 0, 0, 51), QPointF(0, 3), 5, -1},
        BoxShadow{QColor(0, 0, 0, 36), QPointF(0, 6), 10, 0},
        BoxShadow{QColor(0, 0, 0, 31), QPointF(0, 1), 18, 0},
    };
    return shadows;
}

QFont barFont()
{
    return Theme::body().font();
}

} // namespace

SnackBarController::SnackBarController(QObject *parent)
    : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    // A hide that finds nothing shown returns early, so the timeout never emits a second changed.
    connect(&m_timer, &QTimer::timeout, this, &SnackBarController::hide);
}

void SnackBarController::show(const SnackBar &snackBar)
{
    m_current = snackBar;
    // Counts replacements too, even one with the same text.
    ++m_serial;
    // Restarting the timer gives a replacement its own full duration.
    m_timer.start(snackBar.duration);
    Q_EMIT changed();
}

void SnackBarController::hide()
{
    if (!m_current) {
        return;
    }
    m_timer.stop();
    m_current.reset();
    Q_EMIT changed();
}

std::chrono::milliseconds SnackBarController::remaining() const
{
    // QTimer answers -1 when inactive; the max clamps that to zero.
    return m_current ? std::chrono::milliseconds(std::max(0, m_timer.remainingTime()))
                     : std::chrono::milliseconds(0);
}

bool showSnackBar(const QWidget *context, const SnackBar &snackBar)
{
    PageStack *stack = PageStack::of(context);
    if (!stack) {
        return false;
    }
    stack->showSnackBar(snackBar);
    return true;
}

void setSnackBarAnchor(QWidget *bottomBar)
{
    bottomBar->setProperty(anchorProperty, true);
}

SnackBarView::SnackBarView(SnackBarController *controller, PageStack *stack)
    : QWidget(stack)
    , m_controller(controller)
    , m_stack(stack)
{
    // Stays hidden until the controller first shows a snack bar.
    hide();
    m_fade.setDuration(int(fadeDuration.count()));
    connect(&m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_opacity = value.toReal();
        update();
    });
    // The fade-in ends here too; only a fade-out that ends with nothing showing drops the bar and
    // hides the widget.
    connect(&m_fade, &QVariantAnimation::finished, this, [this] {
        if (!m_controller->isShowing()) {
            m_shown.reset();
            hide();
        }
    });
    connect(controller, &SnackBarController::changed, this, &SnackBarView::onChanged);
}

void SnackBarView::onChanged()
{
    m_fade.stop();
    if (m_controller->isShowing()) {
        // A replacement takes the place of the one shown at once and fades in.
        m_shown = m_controller->current();
        m_opacity = 0;
        relayout();
        show();
        raise();
        m_fade.setStartValue(0.0);
        m_fade.setEndValue(1.0);
        m_fade.start();
    } else if (m_shown) {
        // Starting from the present opacity lets a bar cut off mid fade-in fade out without a
        // jump.
        m_fade.setStartValue(m_opacity);
        m_fade.setEndValue(0.0);
        m_fade.start();
    }
}

// Walks the routes from the top and uses only the topmost page, skipping dialogs and sheets; with
// a stack 800 high and an anchor at y 740, the limit is 740.
int SnackBarView::bottomLimit() const
{
    int limit = m_stack->height();
    // The shown page's bottom bar, when it has one, stays uncovered.
    const QList<Route *> routes = m_stack->routes();
    for (auto it = routes.rbegin(); it != routes.rend(); ++it) {
        if ((*it)->kind() != Route::Kind::page) {
            continue;
        }
        if (QWidget *page = (*it)->root()) {
            for (QWidget *w : page->findChildren<QWidget *>()) {
                if (w->property(anchorProperty).toBool() && w->isVisible()) {
                    limit = std::min(limit, w->mapTo(m_stack, QPoint(0, 0)).y());
                }
            }
        }
        break;
    }
    return limit;
}

QRect SnackBarView::textRect(const QRect &bar) const
{
    int left = bar.left() + paddingHorizontal;
    if (m_shown && !m_shown->icon.isNull()) {
        left += iconSize + iconGap;
    }
    // The width reaches the inclusive right edge minus the padding, hence the plus one.
    return QRect(left, bar.top() + paddingVertical, bar.right() - paddingHorizontal - left + 1,
                 bar.height() - 2 * paddingVertical);
}

void SnackBarView::relayout()
{
    if (!m_shown) {
        return;
    }
    const int width = std::max(0, m_stack->width() - marginLeft - marginRight);
    int textWidth = width - 2 * paddingHorizontal;
    if (!m_shown->icon.isNull()) {
        textWidth -= iconSize + iconGap;
    }
    const QFontMetrics metrics(barFont());
    // The tall box lets only the width limit the wrapping; the text is never less than one pixel
    // wide.
    const QRect text =
        metrics.boundingRect(QRect(0, 0, std::max(1, textWidth), 100000), Qt::TextWordWrap, m_shown->text);
    const int height = std::max(minimumHeight, text.height() + 2 * paddingVertical);
    // With a limit of 800 and a height of 48, the bar's top is 800 - 10 - 48 = 742.
    const QRect bar(marginLeft, bottomLimit() - marginBottom - height, width, height);
    const QMargins extent = shadowExtent(barShadows()).toMargins();
    // The widget grows by the shadows' extent so they fit inside it; m_bar keeps the bar in widget
    // coordinates.
    setGeometry(bar.marginsAdded(extent));
    m_bar = bar.translated(-geometry().topLeft());
    update();
}

QRect SnackBarView::barRect() const
{
    return m_bar.translated(geometry().topLeft());
}

void SnackBarView::paintEvent(QPaintEvent *)
{
    if (!m_shown) {
        return;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(m_opacity);
    paintBoxShadows(p, m_bar, SnackBar::cornerRadius, barShadows());
    p.setPen(Qt::NoPen);
    p.setBrush(m_shown->background);
    p.drawRoundedRect(m_bar, SnackBar::cornerRadius, SnackBar::cornerRadius);
    const QRect text = textRect(m_bar);
    if (!m_shown->icon.isNull()) {
        // Centred on the bar's middle, one pixel lower.
        const QRect icon(m_bar.left() + paddingHorizontal, m_bar.center().y() - iconSize / 2 + 1, iconSize,
                         iconSize);
        m_shown->icon.paint(&p, icon);
    }
    p.setFont(barFont());
    p.setPen(m_shown->foreground);
    p.drawText(text, Qt::TextWordWrap | Qt::AlignVCenter | Qt::AlignLeft, m_shown->text);
}

void SnackBarView::mousePressEvent(QMouseEvent *event)
{
    // The bar takes the clicks that land on it, like any surface.
    event->accept();
}

} // namespace tamsu
