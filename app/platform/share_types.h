#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace tamsu {

// One file handed to the share sheet.
struct ShareFile {
    QString path;
    QString mimeType;
};

// What the share sheet is asked to share.
struct ShareRequest {
    QList<ShareFile> files;
    std::optional<QString> subject;
    std::optional<QString> text;
};

enum class ShareResult { success, dismissed, unavailable };

} // namespace tamsu
