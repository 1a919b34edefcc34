#include "platform/web/web_engine_warm_up.h"

#include "platform/web/idle_steps.h"
#include "platform/web/web_engine_layer.h"
#include "platform/web/web_graphics.h"

#include <QCoreApplication>
#include <QPointer>

namespace tamsu {

namespace {

bool s_enabled = false;
QPointer<IdleSteps> s_steps;

// In the order the first web view needs them; each holds up the UI thread once at most.
std::vector<IdleSteps::Step> steps()
{
    return {
        // Mapping the module and Qt WebEngine's libraries is most of its loading; the loader
        // lock makes webEngineLayer() wait for it when a view is wanted meanwhile.
        {&preloadWebEngineModule, [] { webEngineLayer(); }},
        // Its driver loads on the worker as well.
        {&makeWebGraphics, [] { ensureWebGraphics(); }},
        {{}, [] { webEngineLayer().prepareProfile(); }},
        {{}, [] { webEngineLayer().prepareSparePage(); }},
    };
}

} // namespace

void WebEngineWarmUp::setEnabled(bool enabled)
{
    s_enabled = enabled;
}

void WebEngineWarmUp::startAfter(std::chrono::milliseconds delay)
{
    if (!s_enabled || s_steps || !qApp)
        return;
    // The engine's libraries look for the shared OpenGL context as they load, on the worker;
    // it must be in place before (a no-op where the program deferred it at start, as it should).
    deferWebGraphics();
    placeWebGraphics();
    s_steps = new IdleSteps(steps(), {kQuiet, kPause}, qApp);
    s_steps->start(delay);
}

bool WebEngineWarmUp::finished()
{
    return s_steps && s_steps->finished();
}

} // namespace tamsu
