#include "platform/web/web_engine_warm_up.h"

#include "platform/web/web_engine_layer.h"
#include "platform/web/web_graphics.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QTimer>

#include <functional>
#include <vector>

namespace tamsu {

namespace {

// The step that loads the libraries on a worker thread: steps()'s first.
constexpr size_t kWorkerStep = 0;

bool s_enabled = false;
bool s_started = false;
size_t s_done = 0;

void runNextStep();

// Loads the web engine's libraries on a worker thread, then goes on on the UI thread.
void preloadModule()
{
    deferWebGraphics();
    QThreadPool::globalInstance()->start([] {
        preloadWebEngineModule();
        QMetaObject::invokeMethod(qApp, &runNextStep, Qt::QueuedConnection);
    });
}

// In the order the first web view needs them; each is one stall of the UI thread at most.
const std::vector<std::function<void()>> &steps()
{
    static const std::vector<std::function<void()>> s_steps{
        &preloadModule,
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
    const size_t step = s_done++;
    steps()[step]();
    // The worker's step goes on by itself once the libraries are in.
    if (step != kWorkerStep)
        QTimer::singleShot(WebEngineWarmUp::kPause, qApp, &runNextStep);
}

} // namespace

void WebEngineWarmUp::setEnabled(bool enabled)
{
    s_enabled = enabled;
}

bool WebEngineWarmUp::enabled()
{
    return s_enabled;
}

void WebEngineWarmUp::startAfter(std::chrono::milliseconds delay)
{
    if (!s_enabled || s_started || !qApp)
        return;
    s_started = true;
    QTimer::singleShot(delay, qApp, &runNextStep);
}

bool WebEngineWarmUp::started()
{
    return s_started;
}

bool WebEngineWarmUp::finished()
{
    return s_done >= steps().size();
}

} // namespace tamsu
