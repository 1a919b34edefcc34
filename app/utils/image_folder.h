#pragma once

#include <QString>

#include <filesystem>
#include <optional>
#include <vector>

namespace tamsu {

// One image of a scanned folder, with its modification time as read once by the scan.
struct ImageFile {
    QString path;
    std::filesystem::file_time_type modified;
};

// What a folder scan found: the images, newest first, or the failure's own text.
struct ImageFolderScan {
    std::vector<ImageFile> files;
    std::optional<QString> error;
};

// The documents folder's "Tamsu" sub-folder, where the in-app browser saves its downloads and
// which the library and the showcase deck show; nothing when the platform names no documents
// folder.
std::optional<QString> tamsuFolderPath();

// The path ends, in any case, with one of the image endings the library shows (.jpg, .jpeg, .png,
// .webp, .heic). Only the name is tested, never the content.
bool hasImageExtension(const QString &path);

// The folder's own entries that are files (or links to files) with an image ending, newest
// modification first; files modified at the same moment come in the order of their paths. Each
// file's status is read once, before sorting, so a file that changes during the scan cannot
// upset the order. Safe to run on a worker thread.
ImageFolderScan scanImageFolder(const QString &folder);

} // namespace tamsu
