#include "platform/web/web_graphics.h"

#include "platform/phase_marks.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QScreen>
#include <QSurfaceFormat>

#include <atomic>
#include <mutex>

// Qt Gui exports these two for Qt's own modules; the web engine sets its shared context with them.
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);
Q_GUI_EXPORT QOpenGLContext *qt_gl_global_share_context();
QT_END_NAMESPACE

namespace tamsu {

namespace {

QOpenGLContext *s_deferred = nullptr;
bool s_placed = false;
// Held while the context is being made, which may be on a worker thread.
std::mutex s_making;
std::atomic<bool> s_attempted = false;
bool s_made = false;

// Runs from the application object's destructor, after the web engine's own clean-up (which
// was registered later), and before the platform's windowing goes.
void releaseDeferredContext()
{
    // A program that ends while a worker makes the context waits for it.
    const std::lock_guard lock(s_making);
    if (qt_gl_global_share_context() == s_deferred)
        qt_gl_set_global_share_context(nullptr);
    delete s_deferred;
    s_deferred = nullptr;
    s_placed = false;
    s_attempted = false;
    s_made = false;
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

void placeWebGraphics()
{
    if (!s_deferred || s_placed)
        return;
    // The context was made before any screen existed; it belongs on the primary one, in the
    // format the application asks of every context.
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    s_deferred->setScreen(screen);
    s_deferred->setFormat(QSurfaceFormat::defaultFormat());
    s_placed = true;
}

void makeWebGraphics()
{
    const std::lock_guard lock(s_making);
    if (!s_deferred || !s_placed || s_attempted)
        return;
    s_made = s_deferred->create();
    s_attempted = true;
    markPhase("gl context");
}

bool ensureWebGraphics()
{
    if (!s_deferred)
        return true;
    placeWebGraphics();
    if (!s_placed)
        return false;
    // Waits for a worker that is making it.
    makeWebGraphics();
    const std::lock_guard lock(s_making);
    return s_made;
}

bool webGraphicsDeferred()
{
    return s_deferred && !s_attempted;
}

} // namespace tamsu
