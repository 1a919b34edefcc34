#pragma once

#include <QCoro/QCoroTask>

namespace tamsu {

// The operating system's permission to write the user's files. A desktop asks none, so the
// platform's answer is always granted; tests substitute their own.
class StoragePermission {
public:
    virtual ~StoragePermission() = default;
    virtual QCoro::Task<bool> request() = 0;
    virtual QCoro::Task<bool> check() = 0;

    static StoragePermission &instance();
    // Replaces the instance (tests); null restores the platform's. Not owned.
    static void setInstance(StoragePermission *permission);
};

} // namespace tamsu
