#pragma once

#include <QCoro/QCoroTask>

class QWidget;

namespace tamsu {

class StudioController;

// "Send to phone", started by the studio's pill. Completes when the dialog has closed,
// or at once when nothing is shown.
QCoro::Task<void> openSendToPhone(QWidget *context, StudioController &controller);

} // namespace tamsu
