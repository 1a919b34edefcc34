/*
 * Keeps a process-wide pointer to the engine constructed last and publishes its bus's application
 * side through setAppMessenger. runApp hands a root element to that engine's view. Destruction
 * undoes both only while this engine is still the current one.
 */
#include "engine/engine.h"

#include "platform/debug_log.h"

#include <QTimer>

namespace tamsu::engine {

namespace {
Engine *s_current = nullptr;
} // namespace

// Members are built in declaration order, so the bus and the view exist before the registry
// receives them.
Engine::Engine(QObject *parent)
    : QObject(parent)
    , m_view(new RootView)
    , m_registry(m_bus.hostSide(), m_view)
{
    s_current = this;
    setAppMessenger(m_bus.appSide());
}

Engine::~Engine()
{
    // A view that nobody placed is still ours.
    if (m_view && !m_view->parent())
        delete m_view;
    if (s_current == this) {
        s_current = nullptr;
        setAppMessenger(nullptr);
    }
}

void Engine::run(Entrypoint entrypoint)
{
    QTimer::singleShot(0, this, [entrypoint] { entrypoint(); });
}

Engine *Engine::current()
{
    return s_current;
}

bool runApp(QWidget *root)
{
    Engine *engine = Engine::current();
    if (!engine || !engine->view()) {
        debugPrint(QStringLiteral("[engine] runApp without a running engine"));
        delete root;
        return false;
    }
    engine->view()->setRootElement(root);
    return true;
}

} // namespace tamsu::engine
