/*
 * Gives the Folders interface a QStandardPaths implementation and a process-wide instance.
 * instance() returns the installed replacement when there is one, or else one static
 * StandardFolders.
 */
#include "platform/folders.h"

#include <QStandardPaths>

namespace tamsu {

namespace {

std::optional<QString> location(QStandardPaths::StandardLocation kind)
{
    const QString path = QStandardPaths::writableLocation(kind);
    // QStandardPaths gives an empty path when it knows no writable location, which becomes nothing
    // here.
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

class StandardFolders final : public Folders {
public:
    std::optional<QString> downloads() const override { return location(QStandardPaths::DownloadLocation); }
    std::optional<QString> documents() const override { return location(QStandardPaths::DocumentsLocation); }
    std::optional<QString> applicationSupport() const override
    {
        return location(QStandardPaths::AppDataLocation);
    }
    std::optional<QString> temporary() const override { return location(QStandardPaths::TempLocation); }
    std::optional<QString> pictures() const override { return location(QStandardPaths::PicturesLocation); }
};

// Returns a reference to one static pointer, so setInstance writes the same slot that instance()
// reads; the caller keeps the pointed-to object alive while it is installed.
Folders *&replacement()
{
    static Folders *s_replacement = nullptr;
    return s_replacement;
}

} // namespace

Folders &Folders::instance()
{
    static StandardFolders s_standard;
    if (Folders *folders = replacement())
        return *folders;
    return s_standard;
}

void Folders::setInstance(Folders *folders)
{
    replacement() = folders;
}

} // namespace tamsu
