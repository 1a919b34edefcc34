/*
 * Keeps gallery entries in a function-local vector that file-level GalleryRegistration objects
 * append to during static initialisation. entries() returns a copy sorted by name for listing.
 * find() searches the storage itself, in registration order, and returns a pointer into it.
 */
#include "gallery_registry.h"

#include <algorithm>

namespace tamsu {

std::vector<GalleryEntry> &GalleryRegistry::storage()
{
    // Built on first use: registrations run during static initialisation in any order.
    static std::vector<GalleryEntry> entries;
    return entries;
}

void GalleryRegistry::add(GalleryEntry entry)
{
    storage().push_back(std::move(entry));
}

std::vector<GalleryEntry> GalleryRegistry::entries()
{
    // Sorting a copy leaves storage untouched, so pointers from find() stay valid as long as no
    // entry is added.
    std::vector<GalleryEntry> sorted = storage();
    std::sort(sorted.begin(), sorted.end(),
              [](const GalleryEntry &a, const GalleryEntry &b) { return a.name < b.name; });
    return sorted;
}

const GalleryEntry *GalleryRegistry::find(const QString &name)
{
    for (const GalleryEntry &entry : storage()) {
        if (entry.name == name) {
            return &entry;
        }
    }
    return nullptr;
}

GalleryRegistration::GalleryRegistration(const QString &name, const QString &description,
                                         GalleryBuilder build)
{
    GalleryRegistry::add(GalleryEntry{name, description, std::move(build)});
}

} // namespace tamsu
