#include "utils/image_folder.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <system_error>

#include "platform/folders.h"

namespace tamsu {

namespace fs = std::filesystem;

std::optional<QString> tamsuFolderPath()
{
    const std::optional<QString> documents = Folders::instance().documents();
    if (!documents) {
        return std::nullopt;
    }
    return *documents + QStringLiteral("/Tamsu");
}

bool hasImageExtension(const QString &path)
{
    static const std::array<QString, 5> endings{QStringLiteral(".jpg"), QStringLiteral(".jpeg"),
                                                QStringLiteral(".png"), QStringLiteral(".webp"),
                                                QStringLiteral(".heic")};
    return std::any_of(endings.begin(), endings.end(),
                       [&](const QString &ending) { return path.endsWith(ending, Qt::CaseInsensitive); });
}

ImageFolderScan scanImageFolder(const QString &folder)
{
    ImageFolderScan scan;
    std::error_code error;
    fs::directory_iterator entries(fs::path(QFile::encodeName(folder).toStdString()), error);
    if (error) {
        scan.error =
            QStringLiteral("Cannot list %1: %2").arg(folder, QString::fromStdString(error.message()));
        return scan;
    }
    // Stepped with an error code: a listing that fails half-way ends the scan with what it found
    // instead of throwing.
    for (; entries != fs::directory_iterator(); entries.increment(error)) {
        if (error) {
            break;
        }
        const fs::directory_entry &entry = *entries;
        const QString path = QFile::decodeName(entry.path().c_str());
        if (!hasImageExtension(path)) {
            continue;
        }
        // A file can vanish or turn unreadable between the listing and its status: it is left
        // out rather than failing the whole scan.
        std::error_code status;
        if (!entry.is_regular_file(status) || status) {
            continue;
        }
        const fs::file_time_type modified = fs::last_write_time(entry.path(), status);
        if (status) {
            continue;
        }
        scan.files.push_back({path, modified});
    }
    std::sort(scan.files.begin(), scan.files.end(), [](const ImageFile &a, const ImageFile &b) {
        if (a.modified != b.modified) {
            return a.modified > b.modified;
        }
        return a.path < b.path;
    });
    return scan;
}

} // namespace tamsu
