/*
 * In-memory preference and secure stores for tests. ScopedMemoryStores installs both as the global
 * instances for its lifetime.
 */
#include "memory_stores.h"

namespace tamsu::test {

std::optional<QString> MemoryPreferenceStore::getString(const QString &key) const
{
    const QVariant value = m_values.value(key);
    // A missing key or a value stored under the other type answers nullopt: a key set with setBool
    // reads as no string.
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

std::optional<bool> MemoryPreferenceStore::getBool(const QString &key) const
{
    const QVariant value = m_values.value(key);
    if (value.typeId() != QMetaType::Bool)
        return std::nullopt;
    return value.toBool();
}

void MemoryPreferenceStore::setString(const QString &key, const QString &value)
{
    m_values.insert(key, value);
}

void MemoryPreferenceStore::setBool(const QString &key, bool value)
{
    m_values.insert(key, value);
}

void MemoryPreferenceStore::remove(const QString &key)
{
    m_values.remove(key);
}

QCoro::Task<std::optional<QString>> MemorySecureStore::read(const QString &key)
{
    // Only read() counts, so tests can inspect values through value() without changing the count.
    ++m_reads;
    co_return value(key);
}

QCoro::Task<bool> MemorySecureStore::write(const QString &key, const QString &value)
{
    m_values.insert(key, value);
    // Writes and removals here always report success.
    co_return true;
}

QCoro::Task<bool> MemorySecureStore::remove(const QString &key)
{
    m_values.remove(key);
    co_return true;
}

std::optional<QString> MemorySecureStore::value(const QString &key) const
{
    const auto found = m_values.constFind(key);
    if (found == m_values.constEnd())
        return std::nullopt;
    return *found;
}

ScopedMemoryStores::ScopedMemoryStores()
{
    PreferenceStore::setInstance(&preferences);
    SecureStore::setInstance(&secure);
}

ScopedMemoryStores::~ScopedMemoryStores()
{
    // Resets to null rather than to any instance set before this object.
    PreferenceStore::setInstance(nullptr);
    SecureStore::setInstance(nullptr);
}

} // namespace tamsu::test
