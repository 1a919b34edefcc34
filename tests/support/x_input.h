#pragma once

#include <QPoint>
#include <QString>

namespace tamsu::test {

// Input through the X server, as a user's keyboard and mouse give it, for a test row that runs on
// a private X server (runCurrentRowOnX11). Each is false when xdotool fails.

// Sends keys to the window that has the keyboard, as xdotool names them ("Tab", "shift+Tab",
// "Return", "space", "Down").
bool xKey(const QString &keys);
// Types text to the window that has the keyboard.
bool xType(const QString &text);
// Moves the pointer to a point of the screen and clicks the left button there.
bool xClick(QPoint screenPoint);

} // namespace tamsu::test
