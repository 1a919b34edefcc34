/*
 * Accepts a share request and completes at once, using none of its arguments.
 */
#include "screens/library_share.h"

namespace tamsu {

QCoro::Task<> shareImageFiles(QWidget *context, QStringList paths, QString subject)
{
    Q_UNUSED(context);
    Q_UNUSED(paths);
    Q_UNUSED(subject);
    co_return;
}

} // namespace tamsu
