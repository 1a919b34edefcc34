#include "platform/web/web_engine_warm_up.h"

#include "platform/web/web_engine_layer.h"
#include "platform/web/web_graphics.h"

#include <QCoreApplication>
#include <QTimer>

#include <functional>
#include <vector>

namespace tamsu {

namespace {

bool s_enabled = false;
bool s_started = false;
size_t s_done = 0;

// In the order the first web view needs them; each is one stall of the UI thread at most.
const std::vector<std::function<void()>> &steps()
{
    static const std::vector<std::function<void()>> s_steps{
        [] { webEngineLayer(); },
        [] { ensureWebGraphics(); },
        [] { webEngineLayer().prepareProfile(); },
        [] { webEngineLayer().prepareSparePage(); },
    };
    return s_steps;
}

void runNextStep()
{
    if (s_done >= steps().size())
        return;
    steps()[s_done++]();
    QTimer::singleShot(WebEngineWarmUp::kPause, qApp, &runNextStep);
}

} // namespace

void WebEngineWarmUp::setEnabled(bool enabled)
{
    s_enabled = enabled;
}

void WebEngineWarmUp::startAfter(std::chrono::milliseconds delay)
{
    if (!s_enabled || s_started || !qApp)
        return;
    s_started = true;
    QTimer::singleShot(delay, qApp, &runNextStep);
}

bool WebEngineWarmUp::finished()
{
    return s_done >= steps().size();
}

} // namespace tamsu
