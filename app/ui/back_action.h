#pragma once

class QKeyEvent;
class QWidget;

namespace tamsu {

// The desktop's form of the phone's back action: Escape, Alt+Left and the mouse's Back button
// ask the page stack to go back (PageStack::userBack), so each screen's back guard decides.

// Escape without modifiers, or Alt+Left. Backspace is not one: text fields need it, and
// desktop browsers gave it up as back.
bool isBackKey(const QKeyEvent &event);

// A web view hands no key on that its page was given, and the engine keeps Escape as handled
// whatever the page does: for a view whose page has no use of its own for the back keys, this
// makes them, pressed in that view, the back action of the page stack that holds it. The page
// does not get them then.
void takeBackKeys(QWidget *webView);

// Makes a press of the mouse's Back button over any widget of a page stack that stack's back
// action, in the whole application; the press and its release reach no widget (a web view
// would also go back in its own page). Installing it again does nothing.
void installMouseBackButton();

} // namespace tamsu
