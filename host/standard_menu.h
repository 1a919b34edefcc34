#pragma once

#include <QString>

class QMainWindow;
class QMenu;
class QMenuBar;

namespace tamsu::host {

// The placeholder that the standard application menu carries in its titles until the
// studio names the application.
inline constexpr const char *appNamePlaceholder = "APP_NAME";

// Builds the standard menu bar: the application menu (About, Hide, Quit, titled with the
// placeholder), a "View" menu and a "Window" menu.
void buildStandardMenu(QMainWindow *window);

// The submenu of the menu bar's item titled `title`, if both exist.
QMenu *menuTitled(QMenuBar *bar, const QString &title);

} // namespace tamsu::host
