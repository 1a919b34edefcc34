#include "platform/web/web_graphics.h"

#include "platform/phase_marks.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QScreen>
#include <QSurfaceFormat>

// Qt Gui exports these two for Qt's own modules; the web engine sets its shared context with them.
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);
Q_GUI_EXPORT QOpenGLContext *qt_gl_global_share_context();
QT_END_NAMESPACE

namespace tamsu {

namespace {

QOpenGLContext *s_deferred = nullptr;
bool s_attempted = false;

// Runs from the application object's destructor, after the web engine's own clean-up (which
// was registered later), and before the platform's windowing goes.
void releaseDeferredContext()
{
    if (qt_gl_global_share_context() == s_deferred)
        qt_gl_set_global_share_context(nullptr);
    delete s_deferred;
    s_deferred = nullptr;
    s_attempted = false;
}

} // namespace

void deferWebGraphics()
{
    if (qt_gl_global_share_context())
        return;
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    s_deferred = new QOpenGLContext;
    qt_gl_set_global_share_context(s_deferred);
    qAddPostRoutine(releaseDeferredContext);
}

bool ensureWebGraphics()
{
    if (!s_deferred || s_attempted)
        return !s_deferred || s_deferred->isValid();
    s_attempted = true;
    // The context was made before any screen existed; it belongs on the primary one, in the
    // format the application asks of every context.
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return false;
    s_deferred->setScreen(screen);
    s_deferred->setFormat(QSurfaceFormat::defaultFormat());
    const bool made = s_deferred->create();
    markPhase("gl context");
    return made;
}

bool webGraphicsDeferred()
{
    return s_deferred && !s_attempted;
}

} // namespace tamsu
