#include "screens/content_screen_links.h"

#include <QWidget>

#include "screens/in_app_webview_screen.h"
#include "screens/library_screen.h"
#include "widgets/showcase_card_stack.h"

namespace tamsu {

QWidget *buildLibraryScreen()
{
    return new LibraryScreen;
}

QWidget *buildNotificationsScreen()
{
    return nullptr;
}

QWidget *buildAccountDrawer(const QString &)
{
    return nullptr;
}

QWidget *buildShowcaseDeck(int deckHeight)
{
    return new ShowcaseCardStack(deckHeight, std::chrono::seconds(4));
}

QWidget *buildInAppWebViewScreen(const QString &url, std::function<void()> onClose)
{
    return new InAppWebViewScreen(url, std::move(onClose), true);
}

} // namespace tamsu
