#pragma once

#include "engine/message_bus.h"
#include "engine/plugin_registry.h"
#include "engine/root_view.h"

#include <QObject>
#include <QPointer>

namespace tamsu::engine {

// The running engine, as the host program holds it: the root view to place in a window,
// the message bus (the host speaks on its host side, the application library on the other)
// and the plugin registry. While it lives, `appMessenger()` is its application side and
// `runApp` fills its root view. One engine runs at a time.
class Engine : public QObject {
    Q_OBJECT
public:
    using Entrypoint = void (*)();

    explicit Engine(QObject *parent = nullptr);
    ~Engine() override;

    // Created without a parent; whoever places it (the host's window) owns it.
    RootView *view() const { return m_view; }
    BinaryMessenger *messenger() const { return m_bus.hostSide(); }
    PluginRegistry *registry() { return &m_registry; }

    // Runs the application library's entry on the next turn of the event loop.
    void run(Entrypoint entrypoint);

    // The engine that runs now, if any.
    static Engine *current();

private:
    MessageBus m_bus;
    QPointer<RootView> m_view;
    PluginRegistry m_registry;
};

// Makes `root` the root element of the running engine's view. Without a running engine
// the element is deleted and false returned.
bool runApp(QWidget *root);

} // namespace tamsu::engine
