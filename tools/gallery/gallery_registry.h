#pragma once

#include <QSize>
#include <QString>

#include <chrono>
#include <functional>
#include <vector>

namespace tamsu {

class PageStack;

// What a gallery entry builds into: a window of the requested size filled by the application's
// page stack.
struct GalleryScene {
    PageStack *stack = nullptr;
    QSize size;
    // How long animations (transitions, fades, slides) may run before the picture is taken.
    std::chrono::milliseconds settle{700};
};

using GalleryBuilder = std::function<void(GalleryScene &scene)>;

struct GalleryEntry {
    // A path-like name, for example "example/dialog"; it also names the PNG file.
    QString name;
    QString description;
    GalleryBuilder build;
};

// Every page and element the gallery can render. A screen adds itself from a source file in
// tools/gallery/screens/ with a file-level GalleryRegistration.
class GalleryRegistry {
public:
    static void add(GalleryEntry entry);
    // Sorted by name.
    static std::vector<GalleryEntry> entries();
    static const GalleryEntry *find(const QString &name);

private:
    static std::vector<GalleryEntry> &storage();
};

struct GalleryRegistration {
    GalleryRegistration(const QString &name, const QString &description, GalleryBuilder build);
};

} // namespace tamsu
