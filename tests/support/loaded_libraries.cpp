/*
 * Lists the shared objects in this process so tests can check which libraries were loaded.
 */
#include "support/loaded_libraries.h"

#include <link.h>

namespace tamsu::test {

QStringList loadedLibraries()
{
    QStringList paths;
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *data) {
            // Entries with an empty name are skipped. Returning 0 keeps the walk going.
            if (info->dlpi_name && *info->dlpi_name)
                static_cast<QStringList *>(data)->append(QString::fromLocal8Bit(info->dlpi_name));
            return 0;
        },
        &paths);
    return paths;
}

} // namespace tamsu::test
