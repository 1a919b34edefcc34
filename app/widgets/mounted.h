#pragma once

class QWidget;

namespace tamsu {

// The widget sits on a route that is still on its page stack: a screen that is no longer
// mounted neither navigates nor shows anything, even before it is deleted.
bool isMounted(const QWidget *widget);

} // namespace tamsu
