#pragma once

class QWidget;

namespace tamsu {

// Moves the keyboard's focus to the next (or, going back, the previous) widget inside `root`
// that takes Tab, coming round at either end: Tab and Shift+Tab stay within a page, a dialog or
// a drawer as they do within a window. False when nothing inside takes Tab.
bool focusNextWithin(QWidget *root, bool forward);

} // namespace tamsu
