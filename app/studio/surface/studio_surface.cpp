#include "studio/surface/studio_surface.h"

#include "studio/app/studio_shell.h"

#include <QCoreApplication>
#include <QTimer>

namespace tamsu {

StudioSurface::StudioSurface(QString url, bool active, StudioController::TokenGetter tokenGetter,
                             QWidget *parent)
    : StudioSurface(std::move(url), active, std::move(tokenGetter), Clock::system(), parent)
{
}

StudioSurface::StudioSurface(QString url, bool active, StudioController::TokenGetter tokenGetter,
                             Clock &clock, QWidget *parent)
    : QWidget(parent)
    , m_url(std::move(url))
    , m_active(active)
    , m_tokenGetter(std::move(tokenGetter))
    , m_clock(clock)
{
    m_shell = new StudioShell(controller(), this);
    // The start runs after the current frame, never inside the code that builds the
    // surface; a surface gone before then never starts its studio. The layouts that place
    // the surface settle first: the web views then get their size once, since every new
    // size of a web view allocates and draws a new frame of the whole view.
    QTimer::singleShot(0, this, [this] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        controller().start();
    });
}

StudioSurface::~StudioSurface()
{
    // The shell lets go of the controller (popup handler, key handler) before the
    // controller is disposed.
    delete m_shell;
    if (m_controller) {
        m_controller->dispose();
    }
}

StudioController &StudioSurface::controller()
{
    if (!m_controller) {
        m_controller = std::make_unique<StudioController>(m_url, m_tokenGetter, m_clock);
        m_controller->setActive(m_active);
    }
    return *m_controller;
}

void StudioSurface::setActive(bool active)
{
    m_active = active;
    controller().setActive(active);
}

void StudioSurface::setUrl(const QString &url)
{
    const QString previous = std::exchange(m_url, url);
    if (url != previous && !url.isEmpty()) {
        controller().openEmbeddedUrl(url);
    }
}

void StudioSurface::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_shell) {
        m_shell->setGeometry(rect());
    }
}

} // namespace tamsu
