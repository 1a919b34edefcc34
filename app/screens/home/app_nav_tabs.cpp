/*
 * Connects the bottom navigation's tab choice to a page push; each choice builds a fresh screen.
 */
#include "screens/home/app_nav_tabs.h"

#include "screens/library/library_screen.h"
#include "screens/notifications/notifications_screen.h"
#include "widgets/app_bottom_nav.h"

namespace tamsu {

void openChosenTabs(AppBottomNav *navigation)
{
    // With the navigation as the context object, the connection ends when the navigation is
    // destroyed; tabs other than library and alerts push nothing.
    QObject::connect(navigation, &AppBottomNav::tabChosen, navigation, [](AppNavTab tab, QWidget *context) {
        if (tab == AppNavTab::library)
            AppBottomNav::pushPage(context, new LibraryScreen);
        else if (tab == AppNavTab::alerts)
            AppBottomNav::pushPage(context, new NotificationsScreen);
    });
}

} // namespace tamsu
