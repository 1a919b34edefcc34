/*
 * Creates registrars lazily, one per key, each given the registry's messenger and view, and
 * records keys in the order they were first requested. Registrars own their plugins.
 */
#include "engine/plugin_registry.h"

namespace tamsu::engine {

PluginRegistrar::PluginRegistrar(QString key, BinaryMessenger *messenger, QWidget *view)
    : m_key(std::move(key))
    , m_messenger(messenger)
    , m_view(view)
{
}

void PluginRegistrar::addPlugin(std::unique_ptr<Plugin> plugin)
{
    m_plugins.push_back(std::move(plugin));
}

PluginRegistry::PluginRegistry(BinaryMessenger *messenger, QWidget *view)
    : m_messenger(messenger)
    , m_view(view)
{
}

PluginRegistrar *PluginRegistry::registrarForPlugin(const QString &key)
{
    // operator[] inserts an empty slot for a new key, which the next lines fill; an existing slot
    // comes back unchanged.
    std::unique_ptr<PluginRegistrar> &registrar = m_registrars[key];
    if (!registrar) {
        registrar = std::make_unique<PluginRegistrar>(key, m_messenger, m_view);
        m_order << key;
    }
    return registrar.get();
}

} // namespace tamsu::engine
