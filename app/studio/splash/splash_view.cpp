/*
 * Runs the splash: the view owns the elapsed notifier, the painter and a precise timer. Each tick
 * calls place() and then advances the elapsed time, whose change signal repaints only the moving
 * area. place() creates a SplashSurface in a window container once the window composes with
 * textures, shows it only while nothing covers the splash, and starts or stops the timer according
 * to visibility and exposure. watchWindow() and the event filter follow the native window as it is
 * replaced or exposed. Every mouse, wheel and context-menu event over the view is accepted.
 */
#include "studio/splash/splash_view.h"

#include "studio/splash/splash_surface.h"

#include "ui/page_stack.h"
#include "ui/route.h"
#include "ui/snack_bar.h"

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <QWindow>

namespace tamsu {

// m_elapsed is declared before m_painter, so its address is already valid when the painter is
// built.
SplashView::SplashView(std::optional<QString> message, QWidget *parent)
    : QWidget(parent)
    , m_painter(&m_elapsed, std::move(message))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::ArrowCursor);
    updateAccessibleName();

    // Each tick repaints through the notifier alone; nothing is rebuilt per frame.
    connect(&m_elapsed, &ElapsedNotifier::changed, this, [this] { repaintFrame(false); });
    // Elapsed time counts from construction, not from showing; the ticker starts later, in
    // place().
    m_clock.start();
    m_ticker.setTimerType(Qt::PreciseTimer);
    connect(&m_ticker, &QTimer::timeout, this, &SplashView::tick);
}

SplashView::~SplashView() = default;

void SplashView::setMessage(std::optional<QString> message)
{
    SplashPainter next(&m_elapsed, std::move(message));
    // The comparison runs before the move, while m_painter still holds the old message.
    const bool repaint = next.shouldRepaint(m_painter);
    m_painter = std::move(next);
    updateAccessibleName();
    if (repaint) {
        // A new message lies outside the moving area, so the whole view is repainted.
        repaintFrame(true);
    }
}

QWindow *SplashView::surface() const
{
    return m_surface;
}

void SplashView::tick()
{
    place();
    // Nanoseconds are converted to microseconds; setValue signals only when the value differs.
    m_elapsed.setValue(std::chrono::microseconds(m_clock.nsecsElapsed() / 1000));
}

void SplashView::repaintFrame(bool whole)
{
    // The moving area is rounded outward to whole pixels and clipped to the view.
    const QRect area = whole ? rect() : m_painter.movingArea(size()).toAlignedRect() & rect();
    // While the surface is shown, frames go to it instead of to the widget.
    if (m_surfaceHost && m_surfaceHost->isVisible()) {
        m_surface->update(area);
    } else {
        update(area);
    }
}

bool SplashView::composedWithTextures() const
{
    const QWindow *handle = window()->windowHandle();
    // A widget with no native window yet counts as not composed with textures.
    return handle && handle->surfaceType() != QSurface::RasterSurface;
}

bool SplashView::childWindowsFollow()
{
    // On Wayland a child window is a sub-surface, which by default shows a new frame only when
    // its parent commits one; there the frames stay in the window, at the lower rate.
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

bool SplashView::covered() const
{
    const Route *route = Route::of(this);
    const PageStack *stack = PageStack::of(this);
    // The splash counts as covered if its route is not current or a snack bar is showing.
    return (route && !route->isCurrent()) || (stack && stack->snackBars()->isShowing());
}

void SplashView::watchWindow()
{
    // A window that starts composing with textures may be given a new native window, which its
    // widget announces with a change of its id.
    QWidget *top = window();
    top->installEventFilter(this);
    QWindow *handle = top->windowHandle();
    // The same native window is already filtered; nothing needs rewiring.
    if (handle == m_watched) {
        return;
    }
    if (m_watched) {
        m_watched->removeEventFilter(this);
    }
    m_watched = handle;
    if (handle) {
        handle->installEventFilter(this);
    }
}

void SplashView::place()
{
    // The surface is created at most once, and only while the view is visible.
    if (isVisible() && !m_surfaceHost && composedWithTextures() && childWindowsFollow()) {
        m_surface = new SplashSurface(m_painter);
        m_surfaceHost = QWidget::createWindowContainer(m_surface, this);
        m_surfaceHost->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_surfaceHost->setFocusPolicy(Qt::NoFocus);
        // The host stays hidden until the check below decides, and it covers the whole view.
        m_surfaceHost->hide();
        m_surfaceHost->setGeometry(rect());
    }
    const bool onSurface = m_surfaceHost && isVisible() && !covered();
    // isHidden() equal to onSurface means the host's visibility is wrong, so it is changed.
    if (m_surfaceHost && onSurface == m_surfaceHost->isHidden()) {
        m_surfaceHost->setVisible(onSurface);
        if (!onSurface) {
            // What the window holds below the surface is as old as the surface's first frame.
            update();
        }
    }
    // m_watched stays null until watchWindow() runs, so no frames run before the first show.
    const bool onScreen = isVisible() && m_watched && m_watched->isExposed();
    if (!onScreen) {
        m_ticker.stop();
        return;
    }
    // Covered in an OpenGL-composed window gives 100 ms; on the surface or in a raster window, 33
    // ms.
    const std::chrono::milliseconds interval =
        !onSurface && composedWithTextures() ? coveredFrameInterval : frameInterval;
    // The timer restarts only when stopped or when the interval differs, so each tick does not
    // reset its phase.
    if (!m_ticker.isActive() || m_ticker.intervalAsDuration() != interval) {
        m_ticker.start(interval);
    }
}

bool SplashView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watched && event->type() == QEvent::Expose) {
        // The window has come on screen or left it; exposure is already up to date.
        place();
    } else if (watched == window() && event->type() == QEvent::WinIdChange) {
        watchWindow();
        place();
    }
    // The filter never consumes the event; the watched objects still receive it.
    return QWidget::eventFilter(watched, event);
}

void SplashView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_surfaceHost) {
        // Keeps the surface covering the whole view after each resize.
        m_surfaceHost->setGeometry(rect());
    }
}

void SplashView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // With the view hidden, place() hides the surface and stops the ticker.
    place();
}

void SplashView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (PageStack *stack = PageStack::of(this)) {
        // UniqueConnection keeps repeated shows from connecting place() more than once.
        connect(stack, &PageStack::currentRouteChanged, this, &SplashView::place, Qt::UniqueConnection);
        connect(stack->snackBars(), &SnackBarController::changed, this, &SplashView::place,
                Qt::UniqueConnection);
    }
    watchWindow();
    place();
}

void SplashView::updateAccessibleName()
{
    const std::optional<QString> &message = m_painter.message();
    // Used when there is no message or the message is empty.
    setAccessibleName(message && !message->isEmpty() ? *message : QStringLiteral("Loading TAMSU Studio"));
}

void SplashView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    m_painter.paint(painter, size());
}

void SplashView::mousePressEvent(QMouseEvent *event)
{
    // Accepting stops the event from reaching the parent.
    event->accept();
}

void SplashView::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}

void SplashView::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
}

void SplashView::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
}

void SplashView::wheelEvent(QWheelEvent *event)
{
    event->accept();
}

void SplashView::contextMenuEvent(QContextMenuEvent *event)
{
    event->accept();
}

} // namespace tamsu
