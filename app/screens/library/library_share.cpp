/*
 * Builds a share request with one entry per path, its MIME type taken from the file name, adds the
 * subject, then awaits the share sheet and ignores its result.
 */
#include "screens/library/library_share.h"

#include <QFileInfo>

#include "platform/share_sheet.h"
#include "utils/file_names.h"

namespace tamsu {

QCoro::Task<> shareImageFiles(QWidget *context, QStringList paths, QString subject)
{
    ShareRequest request;
    for (const QString &path : std::as_const(paths)) {
        request.files.append(ShareFile{path, mimeFromName(QFileInfo(path).fileName())});
    }
    request.subject = subject;
    QCoro::Task<ShareResult> sharing = ShareSheet::share(context, request);
    co_await sharing;
}

} // namespace tamsu
