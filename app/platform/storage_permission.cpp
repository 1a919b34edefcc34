/*
 * Supplies the process-wide StoragePermission: a desktop one that grants every request and check
 * at once. While setInstance has installed a replacement, instance() returns that replacement
 * instead.
 */
#include "platform/storage_permission.h"

namespace tamsu {

namespace {

class DesktopStoragePermission final : public StoragePermission {
public:
    QCoro::Task<bool> request() override { co_return true; }
    QCoro::Task<bool> check() override { co_return true; }
};

StoragePermission *&replacement()
{
    static StoragePermission *s_replacement = nullptr;
    return s_replacement;
}

} // namespace

StoragePermission &StoragePermission::instance()
{
    static DesktopStoragePermission s_desktop;
    if (StoragePermission *permission = replacement())
        return *permission;
    return s_desktop;
}

void StoragePermission::setInstance(StoragePermission *permission)
{
    replacement() = permission;
}

} // namespace tamsu
