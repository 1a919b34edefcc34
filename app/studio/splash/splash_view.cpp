#include "studio/splash/splash_view.h"

#include <QAbstractAnimation>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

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

} // namespace

SplashView::SplashView(std::optional<QString> message, QWidget *parent)
    : QWidget(parent)
    , m_painter(&m_elapsed, std::move(message))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::ArrowCursor);
    updateAccessibleName();

    // Each tick repaints through the notifier alone; nothing is rebuilt per frame.
    connect(&m_elapsed, &ElapsedNotifier::changed, this, qOverload<>(&QWidget::update));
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
        update();
    }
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
