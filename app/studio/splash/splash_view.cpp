#include "studio/splash/splash_view.h"

#include "ui/page_stack.h"
#include "ui/route.h"
#include "ui/snack_bar.h"

#include <QAbstractAnimation>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <QWindow>

#include <functional>

namespace tamsu {

namespace {

// Runs a callback on every frame of Qt's animation timer, for as long as it lives.
class FrameTicker : public QAbstractAnimation {
public:
    FrameTicker(std::function<void()> onTick, QObject *parent)
        : QAbstractAnimation(parent)
        , m_onTick(std::move(onTick))
    {
    }

    int duration() const override { return -1; }

protected:
    void updateCurrentTime(int) override { m_onTick(); }

private:
    std::function<void()> m_onTick;
};

// Draws the splash's frames in a frameless window of its own, kept over the splash's place, which
// the screen gets without the rest of the program's window; it takes neither focus nor input.
class SplashCanvas : public QWidget {
public:
    SplashCanvas(const SplashPainter &painter, QWidget *parent)
        : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                              Qt::WindowTransparentForInput)
        , m_painter(painter)
    {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        m_painter.paint(painter, size());
    }

private:
    const SplashPainter &m_painter;
};

} // namespace

SplashView::SplashView(std::optional<QString> message, QWidget *parent)
    : QWidget(parent)
    , m_painter(&m_elapsed, std::move(message))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::ArrowCursor);
    updateAccessibleName();

    // Each tick repaints through the notifier alone; nothing is rebuilt per frame.
    connect(&m_elapsed, &ElapsedNotifier::changed, this, &SplashView::repaintFrame);
    m_clock.start();
    m_ticker = new FrameTicker(
        [this] { m_elapsed.setValue(std::chrono::microseconds(m_clock.nsecsElapsed() / 1000)); }, this);
    m_ticker->start();
}

SplashView::~SplashView()
{
    m_ticker->stop();
}

void SplashView::setMessage(std::optional<QString> message)
{
    SplashPainter next(&m_elapsed, std::move(message));
    const bool repaint = next.shouldRepaint(m_painter);
    m_painter = std::move(next);
    updateAccessibleName();
    if (repaint) {
        repaintFrame();
    }
}

void SplashView::repaintFrame()
{
    placeCanvas();
    if (m_canvas && m_canvas->isVisible()) {
        m_canvas->update();
    } else {
        update();
    }
}

bool SplashView::composedWithTextures() const
{
    const QWindow *handle = window()->windowHandle();
    return handle && handle->surfaceType() != QSurface::RasterSurface;
}

bool SplashView::windowsCanBePlaced()
{
    // Wayland does not let a program place its windows, so a canvas window could not follow.
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

bool SplashView::covered() const
{
    const Route *route = Route::of(this);
    const PageStack *stack = PageStack::of(this);
    return (route && !route->isCurrent()) || (stack && stack->snackBars()->isShowing());
}

void SplashView::placeCanvas()
{
    // A window drawn by raster alone updates only what changed: the canvas is needed only once
    // the window composes with textures. It follows the splash's place on every frame.
    if (!m_canvas) {
        if (!isVisible() || !composedWithTextures() || !windowsCanBePlaced()) {
            return;
        }
        m_canvas = new SplashCanvas(m_painter, this);
    }
    const QRect place(mapToGlobal(QPoint()), size());
    if (m_canvas->geometry() != place) {
        m_canvas->setGeometry(place);
    }
    // A minimised program's window leaves the screen, and its splash with it; the canvas is a
    // window of its own, which the window manager may leave on the desktop.
    const bool hide = !isVisible() || covered() || window()->isMinimized();
    if (hide == m_canvas->isHidden()) {
        return;
    }
    m_canvas->setVisible(!hide);
    update();
}

void SplashView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (m_canvas) {
        m_canvas->hide();
    }
}

void SplashView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (PageStack *stack = PageStack::of(this)) {
        connect(stack, &PageStack::currentRouteChanged, this, &SplashView::placeCanvas, Qt::UniqueConnection);
        connect(stack->snackBars(), &SnackBarController::changed, this, &SplashView::placeCanvas,
                Qt::UniqueConnection);
    }
    placeCanvas();
}

void SplashView::updateAccessibleName()
{
    const std::optional<QString> &message = m_painter.message();
    setAccessibleName(message && !message->isEmpty() ? *message : QStringLiteral("Loading TAMSU Studio"));
}

void SplashView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    m_painter.paint(painter, size());
}

void SplashView::mousePressEvent(QMouseEvent *event)
{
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
