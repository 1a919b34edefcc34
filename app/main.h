#pragma once

#include <QCoro/QCoroTask>

namespace tamsu {
// The application's start: prepares the window, settles the system UI settings and runs
// the root element.
QCoro::Task<void> appMain();
} // namespace tamsu

// The application library's entry under a C name; the engine calls it once the host's
// window holds the engine's view.
extern "C" void tamsu_app_main();
