#pragma once

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

class QWidget;

namespace tamsu {

// Hands image files, in the given order, to the share sheet with a subject, and completes when
// the sheet is finished (its outcome is not examined).
QCoro::Task<> shareImageFiles(QWidget *context, QStringList paths, QString subject);

} // namespace tamsu
