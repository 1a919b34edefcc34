#pragma once

#include "platform/web/web_view_controller.h"

#include <QCoro/QCoroTask>
#include <QSize>
#include <QVariant>

class QWidget;

namespace tamsu {

class StudioController;

// The dialog's size for a window of `window` size and the size the page asked for
// (invalid, or a negative dimension, when it asked for none): at least 420 x 560
// (520 x 680 without a request), within the window less 16 on every side, never below
// 200 x 200.
QSize authPopupSize(const QSize &window, const QSize &requested);

// Shows a window that a page opened for signing in, in a modal dialog over the studio on
// the application's top-level page stack: a header with the page's title and a close
// button, and a web view that adopts the page's window. A click beside the dialog leaves
// it open. Completes when the dialog has closed.
QCoro::Task<QVariant> showAuthPopup(QWidget *context, StudioController *controller,
                                    CreateWindowRequest request);

} // namespace tamsu
