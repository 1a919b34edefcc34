#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace tamsu {

class ShowcaseCardStack;

// The content screens that the navigation, the home screen's bell and avatar and its Google
// button open, each made by one function (never null), so that the navigation's widgets need not
// know the screens' classes.

QWidget *buildLibraryScreen();
QWidget *buildNotificationsScreen();
// The account drawer's panel for the signed-in user's name.
QWidget *buildAccountDrawer(const QString &name);
// The showcase deck of the home page at a deck height, turning every 4 s (never null).
ShowcaseCardStack *buildShowcaseDeck(int deckHeight);
// The in-app web view at an address, showing its download snack bar; onClose pops the screen's
// route.
QWidget *buildInAppWebViewScreen(const QString &url, std::function<void()> onClose);

} // namespace tamsu
