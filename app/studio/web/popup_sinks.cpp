/*
 * Keeps one invisible 1×1 web view, a sink, for each window id the controller lists, so that
 * windows the controller absorbs have a view to open in. rebuild runs at construction and on every
 * controller change. A sink stops its page as soon as it is created, and its id goes back to the
 * controller after kReleaseDelay.
 */
#include "studio/web/popup_sinks.h"

#include "platform/web/web_engine_layer.h"
#include "studio/app/studio_controller.h"

#include <QSet>

namespace tamsu {

namespace {

// Waits, then gives the window id back; runs on its own, so the sink may be gone by then.
QCoro::Task<void> releaseLater(QPointer<StudioController> controller, int windowId)
{
    // The controller may already be gone before the wait begins.
    if (!controller)
        co_return;
    co_await sleepFor(controller->clock(), PopupSinks::kReleaseDelay);
    // Checked again because the controller may be destroyed during the sleep.
    if (controller)
        controller->releaseSinkWindow(windowId);
}

} // namespace

PopupSinks::PopupSinks(StudioController *controller, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
{
    // The container and each sink ignore the mouse, so input reaches the widgets beneath them.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    connect(controller, &StudioController::changed, this, &PopupSinks::rebuild);
    rebuild();
}

void PopupSinks::rebuild()
{
    if (!m_controller)
        return;
    const QList<int> &ids = m_controller->sinkWindowIds();
    // For example, with ids [3, 5] and existing sinks {3, 7}, sink 7 is deleted, 3 is kept and 5
    // is created.
    const QSet<int> wanted(ids.cbegin(), ids.cend());
    for (auto it = m_sinks.begin(); it != m_sinks.end();) {
        if (wanted.contains(it.key())) {
            ++it;
            continue;
        }
        delete it.value();
        it = m_sinks.erase(it);
    }
    for (int id : ids) {
        if (!m_sinks.contains(id))
            m_sinks.insert(id, makeSink(id));
    }
}

QWidget *PopupSinks::makeSink(int windowId)
{
    WebViewOptions options;
    options.settings.scriptsEnabled = false;
    // The absorbed window's page may be on its way to an address of another application.
    options.settings.otherSchemesToSystem = false;
    options.windowId = windowId;
    options.transparentBackground = true;

    QPointer<StudioController> controller(m_controller);
    WebViewCallbacks callbacks;
    callbacks.onCreated = [controller, windowId](WebViewController *view) {
        // Loading stops before the absorbed page can run or load anything further.
        view->stopLoading();
        releaseLater(controller, windowId);
    };

    auto *sink = webEngineLayer().createWebView(std::move(options), std::move(callbacks), this);
    sink->setAttribute(Qt::WA_TransparentForMouseEvents);
    sink->setGeometry(0, 0, 1, 1);
    sink->show();
    return sink;
}

} // namespace tamsu
