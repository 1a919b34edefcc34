#pragma once

#include <QString>

#include <optional>

namespace tamsu {

// Persistent key-value preferences of strings and booleans.
class PreferenceStore {
public:
    virtual ~PreferenceStore() = default;
    virtual std::optional<QString> getString(const QString &key) const = 0;
    virtual std::optional<bool> getBool(const QString &key) const = 0;
    virtual void setString(const QString &key, const QString &value) = 0;
    virtual void setBool(const QString &key, bool value) = 0;
    virtual void remove(const QString &key) = 0;

    // The process-wide instance (one QSettings file unless a test replaced it).
    static PreferenceStore &instance();
    static void setInstance(PreferenceStore *store); // null restores the default; not owned
};

} // namespace tamsu
