#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace tamsu {

// Secure key-value storage for credentials (the Secret Service through QtKeychain).
// Values never reach a log line.
class SecureStore {
public:
    virtual ~SecureStore() = default;
    // Nothing when the key is missing or the store cannot be read.
    virtual QCoro::Task<std::optional<QString>> read(const QString &key) = 0;
    virtual QCoro::Task<bool> write(const QString &key, const QString &value) = 0;
    virtual QCoro::Task<bool> remove(const QString &key) = 0;

    static SecureStore &instance();
    static void setInstance(SecureStore *store); // null restores the default; not owned
};

} // namespace tamsu
