#pragma once

#include "engine/binary_messenger.h"

#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <vector>

class QWidget;

namespace tamsu::engine {

// Something a registrar keeps alive for the engine's life (a platform service's host half).
class Plugin {
public:
    virtual ~Plugin() = default;
};

// What one platform service's host half is given when it registers: the host side of the
// engine's messenger and the engine's root view.
class PluginRegistrar {
public:
    PluginRegistrar(QString key, BinaryMessenger *messenger, QWidget *view);

    const QString &key() const { return m_key; }
    BinaryMessenger *messenger() const { return m_messenger; }
    QWidget *view() const { return m_view; }

    // Keeps `plugin` until the registry goes away.
    void addPlugin(std::unique_ptr<Plugin> plugin);

private:
    QString m_key;
    BinaryMessenger *m_messenger;
    QWidget *m_view;
    std::vector<std::unique_ptr<Plugin>> m_plugins;
};

// Hands out one registrar per registration key and remembers the order of registration.
class PluginRegistry {
public:
    PluginRegistry(BinaryMessenger *messenger, QWidget *view);

    // The registrar for `key`; the same one when asked again.
    PluginRegistrar *registrarForPlugin(const QString &key);
    bool hasPlugin(const QString &key) const { return m_registrars.count(key) > 0; }
    const QStringList &registeredKeys() const { return m_order; }

private:
    BinaryMessenger *m_messenger;
    QWidget *m_view;
    std::map<QString, std::unique_ptr<PluginRegistrar>> m_registrars;
    QStringList m_order;
};

} // namespace tamsu::engine
