#include "studio/splash/splash_surface.h"

#include "studio/splash/splash_painter.h"

#include <QPaintEvent>
#include <QPainter>

namespace tamsu {

SplashSurface::SplashSurface(const SplashPainter &painter)
    : m_painter(painter)
{
    setFlags(Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput);
}

void SplashSurface::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    // Only the asked region reaches the screen; painting the rest would be thrown away.
    painter.setClipRegion(event->region());
    m_painter.paint(painter, size());
}

} // namespace tamsu
