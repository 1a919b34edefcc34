// The studio's splash: the wordmark's animation at chosen moments of its cycle, and the
// splash with each message the studio controller shows on it.
#include "gallery_registry.h"
#include "studio/app/studio_controller.h"
#include "studio/splash/splash_painter.h"
#include "ui/page_stack.h"

#include <QPainter>
#include <QWidget>

namespace tamsu {

namespace {

// The splash painter held at one moment, so the picture shows that moment exactly.
class StillSplash : public QWidget {
public:
    StillSplash(double seconds, std::optional<QString> message)
        : m_painter(&m_elapsed, std::move(message))
    {
        // The moment is given in microseconds, rounded to the nearest one: 0.55 s becomes 550000
        // µs.
        m_elapsed.setValue(std::chrono::microseconds(qRound64(seconds * 1e6)));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        m_painter.paint(painter, size());
    }

private:
    // m_elapsed is declared before m_painter, so it is constructed first and the address handed to
    // the painter in the constructor already points at a live object; swapping these two
    // declarations would break that.
    ElapsedNotifier m_elapsed;
    SplashPainter m_painter;
};

void registerMoment(const char *name, double seconds, const char *what)
{
    // The lambda keeps its own copy of seconds, so each scene pushes a splash frozen at the moment
    // it was registered with, and with no message.
    GalleryRegistry::add(
        {QString::fromLatin1(name),
         QStringLiteral("Studio splash at %1 s: %2").arg(seconds).arg(QString::fromLatin1(what)),
         [seconds](GalleryScene &scene) { scene.stack->push(new StillSplash(seconds, std::nullopt)); }});
}

// The immediately run lambda registers the six moments as a side effect when this object is
// initialised, and returns the seventh registration, the failed-start scene.
const GalleryRegistration moments = [] {
    registerMoment("studio/splash-0.25s", 0.25, "the first letters rise and fade in");
    registerMoment("studio/splash-0.55s", 0.55, "the last letters rise, \"Loading studio.\"");
    registerMoment("studio/splash-0.9s", 0.9, "the dot falls");
    registerMoment("studio/splash-1.35s", 1.35, "the dot rests on the baseline");
    registerMoment("studio/splash-1.5s", 1.5, "the dot swells in its pulse");
    registerMoment("studio/splash-2.6s", 2.6, "letters and dot fade out");
    return GalleryRegistration(QStringLiteral("studio/splash-start-failed"),
                               QStringLiteral("Studio splash with the message of a start that failed"),
                               [](GalleryScene &scene) {
                                   scene.stack->push(new StillSplash(
                                       1.5, QStringLiteral("TAMSU Studio couldn't start:\n") +
                                                QStringLiteral("Cannot create the folder "
                                                               "/home/user/.local/share/TamsuStudio")));
                               });
}();

const GalleryRegistration
    couldNotLoad(QStringLiteral("studio/splash-could-not-load"),
                 QStringLiteral("Studio splash after the watchdog's last stage"), [](GalleryScene &scene) {
                     // Held at 1.5 s, the same moment as the failed-start scene, with the
                     // controller's own could-not-load text as the message.
                     scene.stack->push(new StillSplash(1.5, StudioController::kCouldNotLoad));
                 });

} // namespace

} // namespace tamsu
