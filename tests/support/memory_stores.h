#pragma once

#include "platform/preference_store.h"
#include "platform/secure_store.h"

#include <QHash>
#include <QVariant>

namespace tamsu::test {

// Preferences in memory, keeping texts and booleans apart as the real store does.
class MemoryPreferenceStore : public PreferenceStore {
public:
    std::optional<QString> getString(const QString &key) const override;
    std::optional<bool> getBool(const QString &key) const override;
    void setString(const QString &key, const QString &value) override;
    void setBool(const QString &key, bool value) override;
    void remove(const QString &key) override;

    bool contains(const QString &key) const { return m_values.contains(key); }

private:
    QHash<QString, QVariant> m_values;
};

// A secure store in memory; counts reads so tests can see whether a store was consulted.
class MemorySecureStore : public SecureStore {
public:
    QCoro::Task<std::optional<QString>> read(const QString &key) override;
    QCoro::Task<bool> write(const QString &key, const QString &value) override;
    QCoro::Task<bool> remove(const QString &key) override;

    bool contains(const QString &key) const { return m_values.contains(key); }
    std::optional<QString> value(const QString &key) const;
    int readCount() const { return m_reads; }

private:
    QHash<QString, QString> m_values;
    int m_reads = 0;
};

// Installs both memory stores as the process-wide stores while it lives.
class ScopedMemoryStores {
public:
    ScopedMemoryStores();
    ~ScopedMemoryStores();
    ScopedMemoryStores(const ScopedMemoryStores &) = delete;
    ScopedMemoryStores &operator=(const ScopedMemoryStores &) = delete;

    MemoryPreferenceStore preferences;
    MemorySecureStore secure;
};

} // namespace tamsu::test
