#pragma once

class QWidget;

namespace tamsu {

// Moves the keyboard's focus to the next (or, going back, the previous) widget inside `root`
// that takes Tab, coming round at either end: Tab and Shift+Tab stay within a page, a dialog or
// a drawer as they do within a window. False when nothing inside takes Tab.
bool focusNextWithin(QWidget *root, bool forward);

// Puts the Tab stops inside `first` before those inside `second`, each group in its own order:
// a part built after another (a side navigation made for the window's width) still comes first
// in reading order. Both are in the same window.
void tabOrderBefore(QWidget *first, QWidget *second);

} // namespace tamsu
