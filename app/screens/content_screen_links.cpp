/*
 * Each builder creates its widget with new and passes no parent, so the caller must place it under
 * a parent or otherwise own it.
 */
#include "screens/content_screen_links.h"

#include "screens/account_drawer/account_drawer.h"
#include "screens/in_app_browser/in_app_webview_screen.h"
#include "screens/library/library_screen.h"
#include "screens/notifications/notifications_screen.h"
#include "widgets/showcase_card_stack.h"

namespace tamsu {

QWidget *buildLibraryScreen()
{
    return new LibraryScreen;
}

QWidget *buildNotificationsScreen()
{
    return new NotificationsScreen;
}

QWidget *buildAccountDrawer(const QString &name)
{
    return new AccountDrawer(name);
}

ShowcaseCardStack *buildShowcaseDeck(int deckHeight)
{
    // The deck turns every 4 s, as the home page's own deck does.
    return new ShowcaseCardStack(deckHeight, std::chrono::seconds(4));
}

QWidget *buildInAppWebViewScreen(const QString &url, std::function<void()> onClose)
{
    // The home screen shows the download queue's completion snack bar.
    return new InAppWebViewScreen(url, std::move(onClose), true);
}

} // namespace tamsu
